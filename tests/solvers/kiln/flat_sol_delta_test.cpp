// A Kiln worker's state and its rules: exact flips with the Kiln tenure,
// the tenure, walk-length, kick-size and kick-base tables, the tabu-walk
// move in each of its branches, the visited minima and their count.
#include "solvers/vexo_kiln/flat_sol_delta.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

#include "kiln_test_support.hpp"
#include "solvers/vexo_kiln/run_worker.hpp"

namespace {

using namespace vexo::kiln;
using namespace vexo::kiln::testing;

template <class V>
class FlatSolDeltaTest : public ::testing::Test {};
TYPED_TEST_SUITE(FlatSolDeltaTest, KilnVariants, VariantNames);

// After every flip the energy and every delta equal the brute-force values.
TYPED_TEST(FlatSolDeltaTest, RandomFlipsMatchBruteForce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed * 104729);
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % 16);
    const RawModel raw = random_model(rng, n, 1 + static_cast<uint32_t>(rng() % 4), 40, 8);
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    auto ctx = make_context(model);
    auto pass = std::make_shared<BestSolTracker<E>>(n, model.energy_all_zero_, std::vector<uint64_t>{}, 0.0);
    VisitedSet visited(16);
    FlatSolDelta<C, E> s(model, *ctx, pass, nullptr, nullptr, visited);
    auto bits = raw.corner(false);
    if (seed % 2 == 0) {
      s.set_all_ones();
      bits = raw.corner(true);
    }
    // The tenure is fixed when the state is built, before any flip.
    EXPECT_EQ(s.state().tabu().tenure(), (FlatSolDelta<C, E>::tenure_for(n)));
    for (int step = 0; step < 100; ++step) {
      const uint32_t v = static_cast<uint32_t>(rng() % n);
      // Each flip is mirrored on the local copy of the bits, which serves as the reference for the
      // checks that follow.
      s.flip(v);
      flip_bit(bits, v);
      ASSERT_EQ(s.state().bits(), bits);
      const vexo::energy_t e = raw.energy(bits);
      ASSERT_EQ(to_big(s.state().energy()), e) << "step " << step;
      // Every delta is checked, not just the flipped variable's, because one flip can change the
      // gain of any variable that shares a term with it.
      for (uint32_t u = 0; u < n; ++u) {
        auto flipped = bits;
        flip_bit(flipped, u);
        ASSERT_EQ(to_big(s.state().delta(u)), raw.energy(flipped) - e) << "step " << step << " delta " << u;
      }
    }
    EXPECT_EQ(s.state().flips(), 0u);  // the Kiln state keeps no flip count
  }
}

TEST(FlatSolDeltaRules, Tenure) {
  // These pairs fit floor(n/2) capped at 7: for example, 13 gives 6, while 14 and 1000 both give
  // 7.
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 0}, {2, 1}, {13, 6}, {14, 7}, {1000, 7}};
  for (const auto& [n, tenure] : cases) EXPECT_EQ((FlatSolDelta<int32_t, int32_t>::tenure_for(n)), tenure) << n;
}

// The easy solver's geometric spacing, but a lone worker walks at least
// 100 steps too.
TEST(FlatSolDeltaRules, WalkLengthsAreAtLeastAHundred) {
  // With one worker the walk is n/2 raised to at least 100, so 1000 gives 500 and 150 gives 75,
  // which is raised to 100.
  const std::pair<uint32_t, uint64_t> lone[] = {{1000, 500}, {150, 100}, {100, 100}, {7, 100}};
  for (const auto& [n, walk] : lone) EXPECT_EQ(kiln_walk_length(n, 0, 1), walk) << n;
  // With four workers over n = 1000, the lengths grow by about 1.7 each step, from 100 to just
  // under 500.
  const uint64_t four[] = {100, 170, 292, 499};
  for (uint64_t j = 0; j < 4; ++j) EXPECT_EQ(kiln_walk_length(1000, j, 4), four[j]) << j;
}

TEST(FlatSolDeltaRules, KickSizeFromRevisits) {
  struct Case {
    uint64_t m;
    uint32_t revisits;
    uint32_t n;
    uint64_t k;
  } cases[] = {{1, 0, 1000, 1},  {1, 2, 1000, 1},    {1, 3, 1000, 2},  {1, 5, 1000, 2},   {1, 6, 1000, 4},
               {1, 8, 1000, 4},  {1, 30, 1000, 20},  {1, 87, 1000, 486}, {1, 9, 10, 1},   {30, 6, 1000, 30},
               {1, 89, 1000, 486}};
  // For m = 1 and n = 1000 the size is max(1, 2^((revisits/3) mod 30) mod 502). For example, 30
  // revisits gives 2^10 = 1024, and 1024 mod 502 = 20.
  for (const Case& c : cases) {
    EXPECT_EQ((FlatSolDelta<int32_t, int32_t>::kick_size(c.m, c.revisits, c.n)), c.k) << c.revisits << " " << c.n;
  }
}

// revisits is kept modulo 90: a count that reaches 90 starts again at 0,
// which gives the same kick sizes as the unbounded count would.
TEST(FlatSolDeltaRules, RevisitsWrapAtNinetyWithTheSameKickSizes) {
  const RawModel raw = linear_model({1, 1, 1});
  const Tables<int32_t, int32_t> tables(raw);
  const auto model = tables.model();
  auto ctx = make_context(model);
  auto pass = ctx->tracker;
  VisitedSet visited(8);
  FlatSolDelta<int32_t, int32_t> s(model, *ctx, pass, nullptr, nullptr, visited);
  s.note_minimum();  // new: 0
  EXPECT_EQ(s.revisits(), 0u);
  // Two hundred repeats pass the wrap twice, at counts 90 and 180.
  for (uint64_t count = 1; count <= 200; ++count) {
    s.note_minimum();  // the same minimum again
    ASSERT_EQ(s.revisits(), count % 90);
    // At count 90 the kept value is 0, and the unbounded form gives 1 << (30 mod 30) = 1, so both
    // give a kick of 1. At count 93 both give 2.
    const uint64_t unbounded = uint64_t{1} << ((count / 3) % 30);
    ASSERT_EQ((FlatSolDelta<int32_t, int32_t>::kick_size(1, s.revisits(), 1000)), std::max<uint64_t>(1, unbounded % 502));
  }
}

TEST(FlatSolDeltaRules, KickBaseCyclesBelowHalfTheWalkAndResetsOnChange) {
  uint64_t m = 1;
  std::vector<uint64_t> seen;
  // Starting from 1 with a walk of 100, the base steps up by one and stays below 50.
  for (int i = 0; i < 50; ++i) {
    m = next_kick_base(m, 100, false);
    seen.push_back(m);
  }
  EXPECT_EQ(seen[0], 2u);
  EXPECT_EQ(seen[47], 49u);
  EXPECT_EQ(seen[48], 1u);  // 49 + 1 = 50 = 0 mod 50, which becomes 1
  EXPECT_EQ(next_kick_base(17, 100, true), 1u);
}

TEST(VisitedSet, RejectsKnownHashesAndEvictsTheOldest) {
  VisitedSet set(3);
  const uint64_t a[1] = {1}, b[1] = {2}, c[1] = {3}, d[1] = {4};
  EXPECT_TRUE(set.insert(a, 1));
  EXPECT_FALSE(set.insert(a, 1));
  EXPECT_TRUE(set.insert(b, 1));
  EXPECT_TRUE(set.insert(c, 1));
  EXPECT_TRUE(set.insert(d, 1));  // a leaves
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.insert(a, 1));  // b leaves
  EXPECT_TRUE(set.insert(b, 1));  // c leaves
  // After the evictions the set holds d, a and b, oldest first, so both d and a are still
  // rejected.
  EXPECT_FALSE(set.insert(d, 1));
  EXPECT_FALSE(set.insert(a, 1));
}

// Against a reference (set + queue) over many hashes with collisions in
// the table, including the hash value the table uses as its free mark.
TEST(VisitedSet, MatchesAReferenceUnderHeavyEviction) {
  std::mt19937_64 rng(2024);
  VisitedSet set(500);
  std::set<uint64_t> members;
  std::deque<uint64_t> order;
  for (int i = 0; i < 20000; ++i) {
    // About a third of the hashes are drawn below 1500, which forces repeats and table collisions.
    const uint64_t h = (rng() % 3 == 0) ? rng() % 1500 : rng();
    const bool fresh = members.count(h) == 0;
    ASSERT_EQ(set.insert_hash(h), fresh) << i;
    // A rejected duplicate leaves the eviction order unchanged: the oldest entry is the one
    // inserted first, not the one seen last.
    if (!fresh) continue;
    // The oldest entry is evicted before the new one goes in, so the reference never holds more
    // than 500 entries.
    if (order.size() == 500) {
      members.erase(order.front());
      order.pop_front();
    }
    members.insert(h);
    order.push_back(h);
  }
  // The final sweep over the small range also checks absent hashes, including those evicted long
  // before.
  for (uint64_t h = 0; h < 1500; ++h) ASSERT_EQ(set.contains_hash(h), members.count(h) != 0) << h;
}

// Tabu moves over linear models, where each heap's content is known.
class TabuMoveTest : public ::testing::Test {
 protected:
  void build(const std::vector<int>& coeffs) {
    raw_ = linear_model(coeffs);
    tables_ = std::make_unique<Tables<int32_t, int32_t>>(raw_);
    model_ = std::make_unique<vexo::DeltaModel<int32_t, int32_t>>(
        tables_->n, 1, &tables_->constant, tables_->counts.data(), tables_->lits.data(), tables_->coeffs.data());
    ctx_ = make_context(*model_);
    state_ = std::make_unique<FlatSolDelta<int32_t, int32_t>>(*model_, *ctx_, ctx_->tracker, nullptr, nullptr,
                                                             visited_);
  }
  RawModel raw_;
  std::unique_ptr<Tables<int32_t, int32_t>> tables_;
  std::unique_ptr<vexo::DeltaModel<int32_t, int32_t>> model_;
  std::unique_ptr<KilnSearchContext<int32_t>> ctx_;
  // state_ is declared after everything it is built from, so it is destroyed first.
  VisitedSet visited_{16};
  std::unique_ptr<FlatSolDelta<int32_t, int32_t>> state_;
};

TEST_F(TabuMoveTest, OnlyImprovingFlipsTakesTheFirstNonTabuEntryInArrayOrder) {
  build({-5, -9, -1, -7, -3, -8, -2, -6, -4, -10, -11, -12, -13, -14});
  state_->flip(9);
  // Flipping twice brings the energy back to where it started, but it leaves 9 inside the tenure.
  state_->flip(9);  // back in the improving heap, now tabu
  ASSERT_TRUE(state_->state().positive().empty());
  const auto& items = state_->state().improving().items();
  // The expected move is the first array entry other than 9. That entry need not have the best
  // delta.
  uint32_t expected = 0xFFFFFFFFu;
  for (const auto& e : items) {
    if (e.var != 9) {
      expected = e.var;
      break;
    }
  }
  EXPECT_EQ(state_->tabu_move(), expected);
}

TEST_F(TabuMoveTest, OnlyWorseningFlipsTakesTheFirstNonTabuEntryOfPositive) {
  build({5, 9, 1, 7, 3, 8, 2, 6, 4, 10, 11, 12, 13, 14});
  state_->flip(2);
  state_->flip(2);
  ASSERT_TRUE(state_->state().improving().empty());
  EXPECT_EQ(state_->state().positive().first(), 2u);
  // Variable 2 heads the heap but is tabu, so the move must skip it. The next call expects the
  // same heap and takes the array's second entry.
  EXPECT_NE(state_->tabu_move(), 2u);
  EXPECT_EQ(state_->tabu_move(), state_->state().positive().items()[1].var);
}

TEST_F(TabuMoveTest, NoHeapDrawsAnyNonTabuVariable) {
  // With zero coefficients no heap has entries, so the move is drawn at random.
  build(std::vector<int>(14, 0));
  for (uint32_t v = 0; v < 7; ++v) state_->flip(v);
  // tenure_for(14) is 7, so all seven flipped variables are still tabu, and every draw must fall
  // in 7..13.
  for (int i = 0; i < 300; ++i) EXPECT_GE(state_->tabu_move(), 7u);
}

TEST_F(TabuMoveTest, BothHeapsNeverGiveATabuVariable) {
  build({-1, -2, -3, -4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // Both a falling and a rising variable become tabu, so each heap has a tabu entry to skip.
  state_->flip(0);
  state_->flip(4);
  for (int i = 0; i < 300; ++i) {
    const uint32_t v = state_->tabu_move();
    EXPECT_FALSE(state_->state().tabu().contains(v)) << v;
  }
}

TEST_F(TabuMoveTest, ZeroTenureOnOneVariableStillMoves) {
  // tenure_for(1) is 0, so the lone variable is never tabu. Each step flips it, making the bit 1
  // after the first step and 0 after the second.
  build({3});
  EXPECT_EQ(state_->state().tabu().tenure(), 0u);
  for (int i = 0; i < 5; ++i) {
    state_->tabu_step();
    EXPECT_EQ(state_->state().bit(0), i % 2 == 0);
  }
}

}  // namespace
