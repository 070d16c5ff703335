// The shared best-solution state of the easy solver: the FNV-1a word hash,
// the holders' strictly-lower rule and the collection in both modes (order,
// threshold, duplicates, capacity).
#include "solvers/easy_solver_impl/easy_best_sols.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "vexo/best_sol_holder.hpp"
#include "vexo/solution_hash_set.hpp"

namespace {

using vexo::easy::EasyBestSols;
using vexo::BestSolHolder;
using vexo::fnv1a_words;

TEST(SolutionHashTest, HashesWholeWords) {
  const uint64_t zero[] = {0};
  const uint64_t one[] = {1};
  const uint64_t one_two[] = {1, 2};
  EXPECT_EQ(fnv1a_words(zero, 1), 0xaf63bd4c8601b7dfULL);
  EXPECT_EQ(fnv1a_words(one, 1), 0xaf63bc4c8601b62cULL);
  EXPECT_EQ(fnv1a_words(one_two, 2), 0x082f2407b4e8902aULL);
}

TEST(SolutionHashTest, CollidingWordsStayDistinct) {
  // (0, 0) and (1, h1 ^ h1') share a hash: after the first word the states
  // differ by h1 ^ h1', which the second word cancels.
  const uint64_t p = 0x100000001b3ULL, h0 = 0xcbf29ce484222325ULL;
  const uint64_t a[] = {0, 0};
  const uint64_t b[] = {1, (h0 * p) ^ ((h0 ^ 1) * p)};
  ASSERT_EQ(fnv1a_words(a, 2), fnv1a_words(b, 2));
  EasyBestSols<int> sols(2, false, 2);
  sols.offer(5, a, 0.0);
  sols.offer(5, b, 0.0);
  EXPECT_EQ(sols.entries().size(), 2u);
}

struct Offer {
  int energy;
  uint64_t word;
};

TEST(EasyBestSolsTest, CollectsByMode) {
  struct Case {
    const char* name;
    uint64_t capacity;
    bool best_energy;
    std::vector<Offer> offers;
    std::vector<Offer> expected;
  } cases[] = {
      // 7 is above the threshold 5; the second 3 replaces 5 behind the
      // first; 1 replaces the last entry and moves to the front.
      {"top-k 2", 2, false, {{5, 1}, {3, 2}, {7, 3}, {3, 4}, {1, 5}}, {{1, 5}, {3, 2}}},
      {"threshold holds while there is room", 3, false, {{5, 1}, {7, 2}}, {{5, 1}}},
      {"equal energies keep arrival order", 3, false, {{4, 1}, {4, 2}, {2, 3}, {4, 4}}, {{2, 3}, {4, 1}, {4, 2}}},
      {"same solution enters once", 3, false, {{4, 1}, {4, 1}, {3, 2}, {3, 2}}, {{3, 2}, {4, 1}}},
      {"best energy, no limit", 0, true, {{4, 1}, {4, 2}, {2, 3}, {2, 4}, {3, 5}}, {{2, 3}, {2, 4}}},
      {"best energy keeps the first ones", 1, true, {{4, 1}, {4, 2}, {2, 3}, {2, 4}}, {{2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EasyBestSols<int> sols(c.capacity, c.best_energy, 1);
    EXPECT_TRUE(sols.active());
    for (const Offer& o : c.offers) sols.offer(o.energy, &o.word, 0.5);
    const auto entries = sols.entries();
    ASSERT_EQ(entries.size(), c.expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].energy, c.expected[i].energy) << i;
      EXPECT_EQ(entries[i].bits, std::vector<uint64_t>{c.expected[i].word}) << i;
    }
  }
  EXPECT_FALSE((EasyBestSols<int>(0, false, 1).active()));
}

TEST(BestSolHolderTest, TakesOnlyStrictlyLower) {
  BestSolHolder<int> holder(70, 10, {0, 0}, 1.0);
  double clock = 3.5;
  const auto now = [&] { return clock; };
  const uint64_t a[] = {7, 8};
  EXPECT_FALSE(holder.offer(10, a, now).first);
  EXPECT_EQ(holder.bits(), (std::vector<uint64_t>{0, 0}));
  const auto [took, time] = holder.offer(9, a, now);
  EXPECT_TRUE(took);
  EXPECT_DOUBLE_EQ(time, 2.5);
  EXPECT_EQ(holder.energy(), 9);
  EXPECT_EQ(holder.bits(), (std::vector<uint64_t>{7, 8}));
  EXPECT_DOUBLE_EQ(holder.time(), 2.5);
}

}  // namespace
