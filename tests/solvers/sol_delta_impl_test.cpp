// The easy solver's incremental flip state across the integer variants:
// after every random flip on random models (degrees 1-4, negated literals
// anywhere, cancelling twins) the energy, every delta, the counters, both
// heaps and the tabu list are checked against values recomputed from
// scratch; then the hand-worked fixtures.
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <map>
#include <random>

#include "at_limit_models.hpp"
#include "model_fixture.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::energy_t;
using vexo::kNegatedBit;
using vexo::easy::SolDeltaImpl;

template <class V>
class SolDeltaImplTest : public ::testing::Test {};
TYPED_TEST_SUITE(SolDeltaImplTest, AllVariants, VariantNames);

// The heap holds exactly `expected` (var -> exact delta), in heap order, with
// consistent positions, each keyed by its variable's delta, and the least
// exact delta (smallest variable on ties) at the root.
template <class C, class E>
void expect_heap(const SolDeltaImpl<C, E>& s, const typename SolDeltaImpl<C, E>::Heap& heap,
                 const std::map<uint32_t, energy_t>& expected) {
  using Heap = typename SolDeltaImpl<C, E>::Heap;
  const auto& items = heap.items();
  ASSERT_EQ(items.size(), expected.size());
  for (uint32_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(heap.positions()[items[i].var], i);
    auto it = expected.find(items[i].var);
    ASSERT_NE(it, expected.end()) << "var " << items[i].var << " should not be in the heap";
    EXPECT_TRUE(items[i].key == vexo::GainOrder<E>::key(s.delta(items[i].var))) << "key of " << items[i].var;
    if (i > 0) {
      EXPECT_FALSE(Heap::before(items[i], items[(i - 1) / 2])) << "heap order at " << i;
    }
  }
  uint32_t present = 0;
  for (uint32_t p : heap.positions()) present += p != Heap::kAbsent;
  EXPECT_EQ(present, items.size());
  if (expected.empty()) return;
  auto least = expected.begin();
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    if (it->second < least->second) least = it;
  }
  EXPECT_EQ(heap.first(), least->first) << "root";
}

template <class C, class E>
void expect_state(const RawModel& raw, const SolDeltaImpl<C, E>& s, const std::vector<uint64_t>& bits) {
  ASSERT_EQ(s.bits(), bits);
  const energy_t e = raw.energy(bits);
  ASSERT_EQ(to_big(s.energy()), e);
  std::map<uint32_t, energy_t> improving, positive;
  for (uint32_t v = 0; v < raw.n; ++v) {
    auto flipped = bits;
    flip_bit(flipped, v);
    const energy_t d = raw.energy(flipped) - e;
    ASSERT_TRUE(same_gain(s.delta(v), d)) << "delta of " << v << ": " << to_big(s.delta(v)) << " for " << d;
    if (d < 0) improving[v] = d;
    if (d > 0) positive[v] = d;
  }
  expect_heap(s, s.improving(), improving);
  expect_heap(s, s.positive(), positive);
  // Counters: true literals of every term of degree >= 3, tables in order.
  size_t at = 0;
  for (size_t d = 2; d < raw.tables.size(); ++d) {
    for (const auto& t : raw.tables[d]) {
      uint32_t count = 0;
      for (uint32_t lit : t.lits) count += raw.literal_true(lit, bits);
      ASSERT_EQ(s.counters().at(at++), count);
    }
  }
  ASSERT_EQ(s.counters().size(), at);
}

// Reference tabu list: the last `tenure` distinct flips, oldest first.
struct TabuModel {
  uint32_t tenure;
  std::deque<uint32_t> order;
  void push(uint32_t v) {
    if (tenure == 0) return;
    auto it = std::find(order.begin(), order.end(), v);
    if (it != order.end()) order.erase(it);
    if (order.size() >= tenure) order.pop_front();
    order.push_back(v);
  }
};

TYPED_TEST(SolDeltaImplTest, RandomFlipsMatchBruteForce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed * 7919);
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % 12);
    const uint32_t D = 1 + static_cast<uint32_t>(rng() % 4);
    const RawModel raw = random_model(rng, n, D, 50, 7);
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    SolDeltaImpl<C, E> s(model);
    auto bits = raw.corner(false);
    if (seed % 2 == 1) {
      s.set_all_ones();
      bits = raw.corner(true);
    }
    ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
    TabuModel tabu{vexo::easy::TabuList::tenure_for(n), {}};
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      const auto v = static_cast<uint32_t>(rng() % n);
      std::vector<energy_t> before(n);
      for (uint32_t w = 0; w < n; ++w) before[w] = to_big(s.delta(w));
      const bool collect = rng() % 2;
      const std::vector<uint32_t> changed = s.flip_with_updated_vars(v, collect);
      flip_bit(bits, v);
      tabu.push(v);
      ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
      ASSERT_EQ(s.tabu().order(), std::vector<uint32_t>(tabu.order.begin(), tabu.order.end()));
      ASSERT_EQ(s.flips(), uint64_t(step + 1));
      std::vector<uint32_t> expected_changed;
      for (uint32_t w = 0; w < n; ++w) {
        if (collect && w != v && to_big(s.delta(w)) != before[w]) expected_changed.push_back(w);
      }
      auto sorted = changed;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(sorted, expected_changed);
    }
  }
}

// Variables beyond the first solution word, and partial last words.
TYPED_TEST(SolDeltaImplTest, ModelsSpanningSeveralWords) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint32_t n : {63u, 64u, 65u, 130u}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::mt19937_64 rng(n);
    const RawModel raw = random_model(rng, n, 4, 50, 60);
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    SolDeltaImpl<C, E> s(model);
    s.set_all_ones();
    auto bits = raw.corner(true);
    ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
    for (int step = 0; step < 60; ++step) {
      const auto v = static_cast<uint32_t>(rng() % n);
      s.flip_with_updated_vars(v, false);
      flip_bit(bits, v);
      ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
    }
  }
}

TYPED_TEST(SolDeltaImplTest, AllOnesEqualsFlippingEveryVariable) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const RawModel raw = random_model(rng, 1 + static_cast<uint32_t>(rng() % 12), 4, 50, 6);
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    SolDeltaImpl<C, E> direct(model), walked(model);
    direct.set_all_ones();
    for (uint32_t v = 0; v < raw.n; ++v) walked.flip_with_updated_vars(v, false);
    EXPECT_EQ(to_big(direct.energy()), to_big(walked.energy()));
    EXPECT_EQ(direct.bits(), walked.bits());
    EXPECT_EQ(direct.counters(), walked.counters());
    for (uint32_t v = 0; v < raw.n; ++v) EXPECT_EQ(to_big(direct.delta(v)), to_big(walked.delta(v)));
    ASSERT_NO_FATAL_FAILURE(expect_state(raw, direct, raw.corner(true)));
  }
}

// Flipping twice restores energy, bits, deltas and heap contents; only the
// flip count and the tabu list remember it.
TYPED_TEST(SolDeltaImplTest, FlipBackRestores) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  std::mt19937_64 rng(99);
  const RawModel raw = random_model(rng, 10, 4, 50, 8);
  const Tables<C, E> tables(raw);
  const auto model = tables.model();
  SolDeltaImpl<C, E> s(model);
  for (int i = 0; i < 20; ++i) s.flip_with_updated_vars(static_cast<uint32_t>(rng() % 10), false);
  const auto bits = s.bits();
  for (uint32_t v = 0; v < 10; ++v) {
    SCOPED_TRACE(v);
    const uint64_t flips = s.flips();
    s.flip_with_updated_vars(v, false);
    s.flip_with_updated_vars(v, false);
    EXPECT_EQ(s.flips(), flips + 2);
    ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
  }
}

// 5*x0*x1*~x2 at (0,1,0): the counter is 2; flipping x0 completes the term.
TYPED_TEST(SolDeltaImplTest, DegreeThreeFixture) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  RawModel raw;
  raw.n = 3;
  raw.tables = {{}, {}, {{{0, 1, 2 | kNegatedBit}, 5}}};
  const Tables<C, E> tables(raw);
  const auto model = tables.model();
  SolDeltaImpl<C, E> s(model);
  s.flip_with_updated_vars(1, false);
  ASSERT_EQ(s.counters(), std::vector<uint16_t>{2});
  EXPECT_EQ(to_big(s.delta(1)), 0);
  EXPECT_EQ(to_big(s.delta(2)), 0);
  const energy_t e0 = to_big(s.energy());
  s.flip_with_updated_vars(0, false);
  EXPECT_EQ(to_big(s.energy()), e0 + 5);
  EXPECT_EQ(s.counters(), std::vector<uint16_t>{3});
  EXPECT_EQ(to_big(s.delta(1)), -5);
  EXPECT_EQ(to_big(s.delta(2)), -5);
  EXPECT_EQ(s.improving().first(), 0u);  // -5 ties: smallest variable first
  s.flip_with_updated_vars(0, false);
  EXPECT_EQ(to_big(s.delta(1)), 0);
  EXPECT_EQ(to_big(s.delta(2)), 0);
  EXPECT_FALSE(s.improving().contains(1) || s.positive().contains(1));
}

// 3*x0*x1 + 3*x0*~x1: flipping x0 moves delta[1] by +3 and -3, which cancel
// in the accumulator: x1 is not reported and its heap entry stays in place.
TYPED_TEST(SolDeltaImplTest, CancellingContributionsCauseNoWork) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  RawModel raw;
  raw.n = 3;
  raw.tables = {{{{1}, -4}, {{2}, 1}}, {{{0, 1}, 3}, {{0, 1 | kNegatedBit}, 3}, {{0, 2}, 1}}};
  const Tables<C, E> tables(raw);
  const auto model = tables.model();
  SolDeltaImpl<C, E> s(model);
  const auto heap_before = s.improving().items();
  const energy_t d1 = to_big(s.delta(1));
  const auto changed = s.flip_with_updated_vars(0, true);
  EXPECT_EQ(changed, std::vector<uint32_t>{2});
  EXPECT_EQ(to_big(s.delta(1)), d1);
  EXPECT_EQ(s.improving().positions()[1], 0u);
  ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, std::vector<uint64_t>{1}));
  EXPECT_EQ(heap_before.front().var, 1u);
}

// c32e32 with energies that fit while gains do not: -big*~x0*~x1 + big*x0
// has energies -big, big, 0, big, and the gain 2*big wraps. The energy must
// stay exact and every delta agree modulo 2^32.
TEST(SolDeltaImplWrapTest, OverflowingGainsKeepEnergiesExact) {
  const int32_t big = 0x7FFFFFFF;
  RawModel raw;
  raw.n = 2;
  raw.tables = {{{{0}, big}}, {{{0 | kNegatedBit, 1 | kNegatedBit}, -big}}};
  const Tables<int32_t, int32_t> tables(raw);
  const auto model = tables.model();
  SolDeltaImpl<int32_t, int32_t> s(model);
  std::vector<uint64_t> bits{0};
  const energy_t wrap = energy_t(1) << 32;
  std::mt19937_64 rng(5);
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    const auto v = static_cast<uint32_t>(rng() % 2);
    s.flip_with_updated_vars(v, false);
    flip_bit(bits, v);
    const energy_t e = raw.energy(bits);
    ASSERT_EQ(to_big(s.energy()), e);
    for (uint32_t w = 0; w < 2; ++w) {
      auto f = bits;
      flip_bit(f, w);
      energy_t diff = to_big(s.delta(w)) - (raw.energy(f) - e);
      EXPECT_TRUE(diff == 0 || diff == wrap || diff == -wrap) << "delta of " << w;
    }
  }
}

// Energies that fill E while a flip gain needs one bit more: from both
// corners, through every assignment in Gray-code order, each heap holds
// exactly the variables of negative or positive exact gain, the least one
// at its root.
TYPED_TEST(SolDeltaImplTest, HeapsFollowTheExactGainsAtTheLimitsOfE) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const RawModel& raw = c.model;
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    for (const bool ones : {false, true}) {
      SCOPED_TRACE(ones ? "from all ones" : "from all zeros");
      SolDeltaImpl<C, E> s(model);
      auto bits = raw.corner(false);
      if (ones) {
        s.set_all_ones();
        bits = raw.corner(true);
      }
      ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits));
      for (uint32_t step = 1; step < (1u << raw.n); ++step) {
        const auto v = static_cast<uint32_t>(std::countr_zero(step));
        s.flip_with_updated_vars(v, false);
        flip_bit(bits, v);
        ASSERT_NO_FATAL_FAILURE(expect_state(raw, s, bits)) << "step " << step;
      }
    }
  }
}

// c16e32 reaches its energy limit only through 2^16 terms of -2^15:
// -2^15 x0 y_k for k = 1 ... 65536 puts the all-ones energy at -2^31, the
// optimum, where x0's gain is 2^31. No flip improves it.
TEST(SolDeltaImplWrapTest, SixteenBitCoefficientsReachTheEnergyLimitOfC16E32) {
  const uint32_t count = 1u << 16;
  RawModel raw;
  raw.n = count + 1;
  raw.tables.resize(2);
  for (uint32_t k = 1; k <= count; ++k) raw.tables[1].push_back({{0, k}, -(1 << 15)});
  const Tables<int16_t, int32_t> tables(raw);
  const auto model = tables.model();
  SolDeltaImpl<int16_t, int32_t> s(model);
  s.set_all_ones();
  EXPECT_EQ(s.energy(), INT32_MIN);
  EXPECT_TRUE(s.improving().empty()) << "variable " << s.improving().first() << " looks improving";
  ASSERT_EQ(s.positive().size(), raw.n);
  EXPECT_EQ(s.positive().first(), 1u);  // every y's gain is 2^15, x0's 2^31
  s.flip_with_updated_vars(0, false);
  EXPECT_EQ(s.energy(), 0);
  EXPECT_EQ(s.improving().first(), 0u);
}

TEST(SolDeltaImplEmptyTest, ModelWithoutVariables) {
  const int64_t constant = 7;
  const vexo::DeltaModel<int32_t, int64_t> model(0, 0, &constant, nullptr, nullptr, nullptr);
  SolDeltaImpl<int32_t, int64_t> s(model);
  s.set_all_ones();
  EXPECT_EQ(s.energy(), 7);
  EXPECT_TRUE(s.bits().empty());
  EXPECT_TRUE(s.improving().empty() && s.positive().empty());
}

}  // namespace
