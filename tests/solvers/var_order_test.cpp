// The shared variable order: loads counted from the raw terms (each term of
// degree d >= 2 adds d - 1 to each of its variables) against the order built
// from the delta model's rows and occurrence offsets, plus hand-worked cases.
#include "vexo/var_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "model_fixture.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::kNegatedBit;

// Independent of the delta model: walks the raw terms.
std::vector<uint32_t> order_by_terms(const RawModel& raw) {
  std::vector<uint64_t> load(raw.n, 0);
  for (const auto& table : raw.tables) {
    for (const auto& t : table) {
      if (t.lits.size() < 2) continue;
      for (uint32_t lit : t.lits) load[lit & vexo::kVarMask] += t.lits.size() - 1;
    }
  }
  std::vector<uint32_t> order(raw.n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return load[a] < load[b]; });
  return order;
}

template <class V>
class VarOrderTest : public ::testing::Test {};
TYPED_TEST_SUITE(VarOrderTest, AllVariants, VariantNames);

TYPED_TEST(VarOrderTest, MatchesLoadsCountedFromTheTerms) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 20261213;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 40; ++round) {
    const uint32_t n = static_cast<uint32_t>(rng() % 12);
    const uint32_t D = static_cast<uint32_t>(rng() % 6);
    const RawModel raw = random_model(rng, n, D, 9, 6);
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    EXPECT_EQ(vexo::make_var_order(model), order_by_terms(raw)) << "round " << round;
  }
}

// x0 appears only in a degree-1 term (load 0), so it comes first; x2 sits
// in the cubic term alone (load 2); x1 and x3 share the quadratic and the
// cubic (load 3 each) and keep index order.
TEST(VarOrder, HandWorkedModel) {
  RawModel raw;
  raw.n = 4;
  raw.tables.resize(3);
  raw.tables[0].push_back({{0}, 5});
  raw.tables[1].push_back({{1, 3 | kNegatedBit}, -2});
  raw.tables[2].push_back({{2, 1 | kNegatedBit, 3}, 4});
  // Loads: x0 0, x1 1 + 2 = 3, x2 2, x3 1 + 2 = 3.
  const Tables<int32_t, int64_t> tables(raw);
  const auto model = tables.model();
  EXPECT_EQ(vexo::make_var_order(model), (std::vector<uint32_t>{0, 2, 1, 3}));

  RawModel empty;
  const Tables<int32_t, int64_t> none(empty);
  EXPECT_TRUE(vexo::make_var_order(none.model()).empty());
}

}  // namespace
