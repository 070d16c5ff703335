// SolDelta against the independent evaluator: after every flip of a random
// walk the energy and every variable's gain equal from-scratch energies, in
// every variant and at the limits of its energy type, on every flip of
// models without higher-degree terms; the Gray walk visits each assignment
// once, in the documented order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "exhaustive_fixture.hpp"

namespace vexo::testing_support {
namespace {

template <class V>
class SolDeltaTest : public ::testing::Test {};
TYPED_TEST_SUITE(SolDeltaTest, FixedVariants, VariantNames);

// Flips random positions and checks energy, gains and words after each.
template <class C, class E>
void check_random_walk(const RawModel& raw, std::mt19937_64& rng, int flips, FlipRows flip = default_flip_rows()) {
  SearchFixture<C, E> f(raw, nullptr, flip);
  const MaskModel mm(raw);
  exhaustive::SolDelta<C, E> s(f.dm, f.algo, f.algo.var_order_);
  uint64_t a = 0;
  for (int step = 0; step <= flips; ++step) {
    if (step > 0) {
      const uint32_t p = static_cast<uint32_t>(rng() % raw.n);
      s.flip(p);
      a ^= uint64_t{1} << f.algo.var_order_[p];
    }
    ASSERT_EQ(word0(s.bits_), a);
    ASSERT_EQ(s.energy_, mm.energy_as<E>(a)) << "step " << step;
    for (uint32_t v = 0; v < raw.n; ++v) {
      const E expected = static_cast<E>(static_cast<__int128>(mm.energy(a ^ (uint64_t{1} << v)) - mm.energy(a)));
      ASSERT_EQ(s.gain(v), expected) << "step " << step << " variable " << v;
    }
  }
}

TYPED_TEST(SolDeltaTest, RandomWalkKeepsEnergyAndGainsExact) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16001;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 40; ++trial) {
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % 12);
    const uint32_t degrees = static_cast<uint32_t>(rng() % 5);
    const RawModel raw = random_model(rng, n, degrees, 100, 8);
    SCOPED_TRACE("trial " + std::to_string(trial));
    check_random_walk<C, E>(raw, rng, 60);
  }
}

TYPED_TEST(SolDeltaTest, EnergiesAtTheLimitsOfTheEnergyType) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16002;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 12; ++trial) {
    const uint32_t n = 2 + static_cast<uint32_t>(rng() % 9);
    const RawModel raw = limit_model<C, E>(rng, n, 1 + trial % 4, 6, trial % 2 == 0);
    SCOPED_TRACE("trial " + std::to_string(trial));
    check_random_walk<C, E>(raw, rng, 40);
  }
}

TYPED_TEST(SolDeltaTest, EveryFlipKeepsEnergyAndGainsExact) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16003;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 12; ++trial) {
    const uint32_t n = 2 + static_cast<uint32_t>(rng() % 11);
    const RawModel raw =
        trial % 2 ? limit_model<C, E>(rng, n, 2, 3 * n, trial % 4 == 1) : random_model(rng, n, 2, 100, 3 * n);
    for (FlipRows flip : {FlipRows::kGeneral, FlipRows::kDense, FlipRows::kCompressed}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " " + flip_rows_name(flip));
      check_random_walk<C, E>(raw, rng, 60, flip);
    }
  }
}

// The all-solutions list before sorting holds the reports in visiting order.
TEST(SolDeltaOrder, ThreeVariablesInGrayCodeOrder) {
  // 5 - 3x0 - 2x1 - x2 + 4x0x1 + 2x1x2: x1 is the most connected, so the
  // order is [0, 2, 1].
  RawModel raw;
  raw.n = 3;
  raw.constant = 5;
  raw.tables = {{{{0}, -3}, {{1}, -2}, {{2}, -1}}, {{{0, 1}, 4}, {{1, 2}, 2}}};
  SearchFixture<int32_t, int64_t> f(raw);
  EXPECT_EQ(f.algo.var_order_, (std::vector<uint32_t>{0, 2, 1}));
  f.algo.topk_mode_ = true;
  f.algo.search();
  const std::vector<uint64_t> words = {0, 1, 5, 4, 6, 7, 3, 2};
  const std::vector<int64_t> energies = {5, 2, 1, 4, 4, 5, 4, 3};
  ASSERT_EQ(f.algo.sols_.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(word0(f.algo.sols_[i].second), words[i]) << i;
    EXPECT_EQ(f.algo.sols_[i].first, energies[i]) << i;
  }
}

}  // namespace
}  // namespace vexo::testing_support
