// EasyMinHeap: order by key then variable, erase at the root, middle and
// end against a sorted reference, and the two invariant-guard messages.
#include "solvers/easy_solver_impl/easy_min_heap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "vexo/energy.hpp"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::easy::EasyMinHeap;

TEST(EasyMinHeapTest, EqualKeysPutSmallestVariableFirst) {
  EasyMinHeap<int64_t> heap(8);
  for (uint32_t v : {5u, 3u, 7u, 1u, 6u}) heap.insert(v, v == 6 ? -9 : -4);
  EXPECT_EQ(heap.pop_first(), 6u);
  EXPECT_EQ(heap.pop_first(), 1u);
  EXPECT_EQ(heap.pop_first(), 3u);
  EXPECT_EQ(heap.first(), 5u);
  EXPECT_EQ(heap.size(), 2u);
}

TEST(EasyMinHeapTest, EraseAnywhereKeepsOrder) {
  struct Case {
    const char* name;
    int which;  // 0 root, 1 middle, 2 last entry
  } cases[] = {{"root", 0}, {"middle", 1}, {"last", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937_64 rng(seed);
      EasyMinHeap<vexo::energy_t> heap(64);
      std::set<std::pair<vexo::energy_t, uint32_t>> ref;
      for (uint32_t v = 0; v < 64; ++v) {
        if (rng() % 3 == 0) continue;
        const vexo::energy_t key = static_cast<int>(rng() % 9) - 4;
        heap.insert(v, key);
        ref.insert({key, v});
      }
      while (!heap.empty()) {
        const auto& items = heap.items();
        const uint32_t index = c.which == 0 ? 0 : c.which == 1 ? heap.size() / 2 : heap.size() - 1;
        const uint32_t var = items[index].var;
        ref.erase({items[index].key, var});
        heap.erase(var);
        EXPECT_FALSE(heap.contains(var));
        ASSERT_EQ(heap.size(), ref.size());
        if (!ref.empty()) {
          ASSERT_EQ(heap.first(), ref.begin()->second);
        }
        for (uint32_t i = 1; i < heap.size(); ++i) {
          ASSERT_FALSE(EasyMinHeap<vexo::energy_t>::before(items[i], items[(i - 1) / 2]));
          ASSERT_EQ(heap.positions()[items[i].var], i);
        }
      }
    }
  }
}

TEST(EasyMinHeapTest, GuardsItsInvariants) {
  EasyMinHeap<int32_t> heap(4);
  heap.insert(2, -1);
  EXPECT_THAT([&] { heap.insert(2, -3); },
              ThrowsMessage<std::runtime_error>(HasSubstr("EasyMinHeap: Insert variable already in heap")));
  EXPECT_THAT([&] { heap.erase(1); },
              ThrowsMessage<std::runtime_error>(HasSubstr("EasyMinHeap: Erase variable not in heap")));
  heap.clear();
  EXPECT_TRUE(heap.empty());
  EXPECT_FALSE(heap.contains(2));
  heap.insert(2, 4);  // clear() released the slot
  EXPECT_EQ(heap.first(), 2u);
}

}  // namespace
