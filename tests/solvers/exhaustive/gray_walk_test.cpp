// The Gray code walk against the plain step counter: each step's position
// is the count of trailing zeros of its index, and the walk ends after
// 2^(top+1) - 1 steps, also where the counter carries from word to word
// (narrow words show the carries that 64-bit words make after 2^64 steps).
#include "solvers/exhaustive_cpu_impl/gray_walk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vexo::exhaustive {
namespace {

template <class Word>
std::vector<uint64_t> walk(uint64_t top, uint64_t stop_after = ~uint64_t{0}) {
  std::vector<uint64_t> positions;
  gray_walk<Word>(top, [&](uint64_t p) {
    if (positions.size() == stop_after) return false;
    positions.push_back(p);
    return true;
  });
  return positions;
}

TEST(GrayWalk, StepPositionsAcrossCounterWords) {
  for (uint64_t top : {0u, 1u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 20u}) {
    SCOPED_TRACE("top " + std::to_string(top));
    std::vector<uint64_t> want;
    for (uint64_t i = 1; i < (uint64_t{1} << (top + 1)); ++i) want.push_back(__builtin_ctzll(i));
    EXPECT_EQ(walk<uint8_t>(top), want);
    EXPECT_EQ(walk<uint16_t>(top), want);
    EXPECT_EQ(walk<uint64_t>(top), want);
  }
}

TEST(GrayWalk, AStepEndsTheWalk) {
  EXPECT_EQ(walk<uint8_t>(20, 5), (std::vector<uint64_t>{0, 1, 0, 2, 0}));
  EXPECT_TRUE(walk<uint64_t>(70, 0).empty());
  // Past the first word: step 256 of 8-bit words is position 8.
  const std::vector<uint64_t> positions = walk<uint8_t>(40, 256);
  EXPECT_EQ(positions.back(), 8u);
}

}  // namespace
}  // namespace vexo::exhaustive
