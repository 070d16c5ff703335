// The moves of both local searches on models whose flip gains wrap in the
// builds where C is as wide as E: a greedy descent lowers the energy with
// every flip and ends where no flip improves it, and the walk to a target
// always flips the remaining differing variable of least exact gain. Every
// energy comes from a table of all 2^n assignments.
#include "solvers/easy_solver_impl/local_moves.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "at_limit_models.hpp"
#include "model_fixture.hpp"
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"
#include "vexo/thread_rng.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::energy_t;
using vexo::easy::SolDeltaImpl;

template <class V>
class LocalMovesTest : public ::testing::Test {};
TYPED_TEST_SUITE(LocalMovesTest, AllVariants, VariantNames);

// Energies of all assignments of a model of at most 16 variables, indexed
// by the single solution word.
std::vector<energy_t> energy_table(const RawModel& raw) {
  std::vector<energy_t> out(size_t{1} << raw.n);
  for (uint64_t a = 0; a < out.size(); ++a) out[a] = raw.energy({a});
  return out;
}

// A case's model in the variant's types with the energies of all its
// assignments.
template <class C, class E>
struct Setting {
  explicit Setting(const RawModel& raw) : energy(energy_table(raw)), tables(raw), model(tables.model()) {}
  std::vector<energy_t> energy;
  Tables<C, E> tables;
  vexo::DeltaModel<C, E> model;
};

// The state moved to the assignment `word` by single flips.
template <class C, class E>
void walk_to(SolDeltaImpl<C, E>& s, uint64_t word) {
  for (uint32_t v = 0; v < s.var_count(); ++v) {
    if (((s.bits()[0] ^ word) >> v) & 1) s.flip_with_updated_vars(v, false);
  }
}

TYPED_TEST(LocalMovesTest, GreedyDescentEndsWhereNoFlipImproves) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const Setting<C, E> setting(c.model);
    const std::vector<energy_t>& energy = setting.energy;
    for (uint64_t start = 0; start < energy.size(); start += 3) {
      SCOPED_TRACE("start " + std::to_string(start));
      vexo::seed_thread_rng_for_testing(static_cast<uint32_t>(start), 17);
      SolDeltaImpl<C, E> s(setting.model);
      walk_to(s, start);
      // A descent takes at most 2^n flips when each one lowers the energy.
      uint64_t flips = 0;
      energy_t last = energy[start];
      bool rose = false;
      vexo::easy::greedy_descent(
          s, [&] { return flips >= energy.size(); },
          [&] {
            ++flips;
            const energy_t now = energy[s.bits()[0]];
            rose = rose || !(now < last);
            last = now;
          });
      ASSERT_FALSE(rose) << "a descent flip did not lower the energy";
      ASSERT_LT(flips, energy.size()) << "the descent did not end";
      for (uint32_t v = 0; v < c.model.n; ++v) {
        ASSERT_LE(last, energy[s.bits()[0] ^ (uint64_t{1} << v)]) << "flipping " << v << " still improves";
      }
    }
  }
}

TYPED_TEST(LocalMovesTest, MoveToTakesTheLeastExactGainFirst) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const Setting<C, E> setting(c.model);
    const std::vector<energy_t>& energy = setting.energy;
    const uint64_t all = energy.size() - 1;
    for (uint64_t start = 0; start < energy.size(); start += 5) {
      SCOPED_TRACE("start " + std::to_string(start));
      SolDeltaImpl<C, E> s(setting.model);
      walk_to(s, start);
      const uint64_t target = start ^ all;
      // Seen before every flip: the assignment it starts from.
      uint64_t before = s.bits()[0];
      uint32_t wrong = 0;
      vexo::easy::move_to(
          s, std::vector<uint64_t>{target},
          [&] {
            before = s.bits()[0];
            return false;
          },
          [&] {
            const uint64_t flipped = before ^ s.bits()[0];
            uint64_t least = 0;
            for (uint32_t v = 0; v < c.model.n; ++v) {
              const uint64_t bit = uint64_t{1} << v;
              if (((before ^ target) & bit) == 0) continue;
              if (least == 0 || energy[before ^ bit] < energy[before ^ least]) least = bit;
            }
            wrong += flipped != least;
          });
      ASSERT_EQ(wrong, 0u) << "flips that were not the least gain";
      EXPECT_EQ(s.bits()[0], target);
    }
  }
}

}  // namespace
