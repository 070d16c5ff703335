// LiteralList: inline storage up to four literals, heap growth past it,
// moves that hand over the storage and leave the source empty.
#include "core/literal_list.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using vexo::LiteralList;

std::vector<uint32_t> items(const LiteralList& l) { return {l.begin(), l.end()}; }

TEST(LiteralListTest, GrowsCopiesAndMoves) {
  for (uint32_t n : {0u, 1u, 4u, 5u, 9u, 33u}) {
    SCOPED_TRACE(n);
    LiteralList list;
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < n; ++i) {
      list.push_back(i * 7 + 0x80000000u);
      want.push_back(i * 7 + 0x80000000u);
    }
    EXPECT_EQ(items(list), want);
    LiteralList copy = list;
    EXPECT_TRUE(copy == list);
    LiteralList moved = std::move(list);
    EXPECT_EQ(items(moved), want);
    EXPECT_TRUE(list.empty());  // NOLINT: the moved-from state is part of the contract
    list.push_back(3);          // and it is usable again
    EXPECT_EQ(items(list), std::vector<uint32_t>{3});
    LiteralList target;
    target.assign(want.begin(), want.end());
    target.push_back(1);
    target = std::move(moved);
    EXPECT_EQ(items(target), want);
    EXPECT_TRUE(moved.empty());  // NOLINT
    if (n > 1) {
      target.truncate(1);
      EXPECT_FALSE(target == copy);
      EXPECT_EQ(items(target), std::vector<uint32_t>{want[0]});
    }
  }
}

}  // namespace
