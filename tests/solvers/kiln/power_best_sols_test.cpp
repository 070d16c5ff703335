// The CPU search's solution list: top-k and best-energy offers worked out
// by hand, duplicates by word hash (including two different solutions of
// equal FNV-1a hash), and the capacity check.
#include "solvers/vexo_kiln/power_best_sols.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using vexo::kiln::PowerBestSols;

struct Offer {
  int64_t energy;
  uint64_t word;  // a distinct solution per distinct word
};

struct Case {
  const char* name;
  uint64_t capacity;
  bool best_energy;
  std::vector<Offer> offers;
  std::vector<Offer> expected;
};

TEST(PowerBestSols, OffersWorkedOutByHand) {
  const uint64_t all = PowerBestSols<int64_t>::kNoLimit;
  const Case cases[] = {
      {"top-k 2", 2, false, {{5, 1}, {3, 2}, {7, 3}, {3, 4}, {1, 5}}, {{1, 5}, {3, 2}}},
      {"top-k 3 keeps everything while there is room", 3, false, {{5, 1}, {7, 2}}, {{5, 1}, {7, 2}}},
      {"best energy without limit", all, true, {{4, 1}, {4, 2}, {2, 3}, {2, 4}, {3, 5}}, {{2, 3}, {2, 4}}},
      {"best energy 1 replaces the latest", 1, true, {{4, 1}, {4, 2}}, {{4, 2}}},
      {"the same solution twice", all, false, {{4, 1}, {4, 1}, {2, 1}}, {{4, 1}}},
      {"top-k without limit in ascending order", all, false, {{3, 1}, {1, 2}, {2, 3}, {1, 4}},
       {{1, 2}, {1, 4}, {2, 3}, {3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PowerBestSols<int64_t> list(c.capacity, 1, c.best_energy);
    for (const Offer& o : c.offers) list.insert(o.energy, &o.word, 0.0);
    const auto entries = list.entries();
    ASSERT_EQ(entries.size(), c.expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].energy, c.expected[i].energy) << i;
      EXPECT_EQ(entries[i].bits, std::vector<uint64_t>{c.expected[i].word}) << i;
    }
  }
}

// (0, 0) and (1, h1 ^ h1') hash alike: after the first word the two
// states differ by exactly what the second word cancels.
TEST(PowerBestSols, OfTwoSolutionsWithEqualHashOnlyTheFirstEnters) {
  const uint64_t basis = 0xcbf29ce484222325ULL, prime = 0x100000001b3ULL;
  const uint64_t h1 = (basis ^ 0) * prime, h1b = (basis ^ 1) * prime;
  const uint64_t a[2] = {0, 0};
  const uint64_t b[2] = {1, h1 ^ h1b};
  ASSERT_EQ(vexo::fnv1a_words(a, 2), vexo::fnv1a_words(b, 2));
  PowerBestSols<int32_t> list(PowerBestSols<int32_t>::kNoLimit, 2, false);
  list.insert(-3, a, 0.0);
  list.insert(-9, b, 0.0);
  ASSERT_EQ(list.count(), 1u);
  EXPECT_EQ(list.entries()[0].energy, -3);
}

TEST(PowerBestSols, ReadPastTheEndAndImpossibleCapacityFail) {
  PowerBestSols<__int128> list(4, 1, false);
  const uint64_t w = 7;
  list.insert(-1, &w, 0.25);
  list.read(0, [](const auto& e) { EXPECT_EQ(e.tts, 0.25); });
  EXPECT_THROW(list.read(1, [](const auto&) {}), std::out_of_range);
  EXPECT_THROW(PowerBestSols<int64_t>(std::numeric_limits<uint64_t>::max() - 1, 1, false), std::length_error);
}

}  // namespace
