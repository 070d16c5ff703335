// TabuList: tenure rule, FIFO eviction, moving a re-pushed member to the
// young end, and the switched-off list of tenure 0.
#include "solvers/easy_solver_impl/tabu_list.hpp"

#include <gtest/gtest.h>

namespace {

using vexo::easy::TabuList;

TEST(TabuListTest, Tenure) {
  struct Case {
    uint32_t n, tenure;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {16, 4}, {100, 10}, {101, 10}, {10000, 100}, {0xFFFFFFFFu, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(TabuList::tenure_for(c.n), c.tenure);
  }
}

TEST(TabuListTest, PushOrder) {
  TabuList tabu(10, 2);
  for (uint32_t v : {0u, 1u, 2u}) tabu.push(v);  // a, b, c
  EXPECT_EQ(tabu.order(), (std::vector<uint32_t>{1, 2}));
  EXPECT_FALSE(tabu.contains(0));
  tabu.push(1);
  EXPECT_EQ(tabu.order(), (std::vector<uint32_t>{2, 1}));
  tabu.push(1);
  EXPECT_EQ(tabu.order(), (std::vector<uint32_t>{2, 1}));
  tabu.push(7);
  EXPECT_EQ(tabu.order(), (std::vector<uint32_t>{1, 7}));
  EXPECT_TRUE(tabu.contains(1) && tabu.contains(7) && !tabu.contains(2));

  TabuList off(1);
  off.push(0);
  EXPECT_EQ(off.size(), 0u);
  EXPECT_FALSE(off.contains(0));
}

}  // namespace
