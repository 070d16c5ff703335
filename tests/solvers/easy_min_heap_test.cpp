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

// All keys are -4 except variable 6 at -9, so 6 pops first. Ties then come out by smallest
// variable (1, then 3), which leaves 5 at the root ahead of 7.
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
        // About a third of the variables are left out, so the heap's position table has gaps.
        if (rng() % 3 == 0) continue;
        const vexo::energy_t key = static_cast<int>(rng() % 9) - 4;
        heap.insert(v, key);
        ref.insert({key, v});
      }
      while (!heap.empty()) {
        // The key and variable are read from items before erase, since erase rearranges the array
        // this reference views.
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
        // No child may sort before its parent, and positions() must map each variable back to its
        // slot.
        for (uint32_t i = 1; i < heap.size(); ++i) {
          ASSERT_FALSE(EasyMinHeap<vexo::energy_t>::before(items[i], items[(i - 1) / 2]));
          ASSERT_EQ(heap.positions()[items[i].var], i);
        }
      }
    }
  }
}

// The heap's layout is observable (select_at_random indexes it), so it must
// match the plain swap-based heap step for step: insert appends and swaps
// up; erase swaps with the last entry, pops, then swaps up and then down.
struct SwapHeap {
  std::vector<std::pair<int64_t, uint32_t>> items;
  std::vector<uint32_t> pos;
  // The swap keeps pos in step with items, so erase can find any variable's slot.
  void swap_at(uint32_t a, uint32_t b) {
    std::swap(items[a], items[b]);
    pos[items[a].second] = a;
    pos[items[b].second] = b;
  }
  void up(uint32_t i) {
    // Pairs compare by key, then by variable, which is the same tie order the first test shows for
    // EasyMinHeap.
    while (i > 0 && items[i] < items[(i - 1) / 2]) {
      swap_at(i, (i - 1) / 2);
      i = (i - 1) / 2;
    }
  }
  void insert(uint32_t v, int64_t key) {
    items.push_back({key, v});
    pos[v] = static_cast<uint32_t>(items.size() - 1);
    up(pos[v]);
  }
  void erase(uint32_t v) {
    uint32_t i = pos[v];
    swap_at(i, static_cast<uint32_t>(items.size() - 1));
    items.pop_back();
    // When the erased entry was last, nothing moved into its slot, so there is nothing to sift.
    if (i >= items.size()) return;
    const uint32_t moved = items[i].second;
    up(i);
    // The moved entry is first sifted up and then down from wherever up left it. Only one of the
    // two can move it.
    uint32_t at = pos[moved];
    for (;;) {
      const uint32_t l = 2 * at + 1, r = l + 1;
      uint32_t best = at;
      if (l < items.size() && items[l] < items[best]) best = l;
      if (r < items.size() && items[r] < items[best]) best = r;
      if (best == at) break;
      swap_at(at, best);
      at = best;
    }
  }
};

TEST(EasyMinHeapTest, LayoutMatchesSwapHeap) {
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    const uint32_t n = 200;
    EasyMinHeap<int64_t> heap(n);
    SwapHeap ref{{}, std::vector<uint32_t>(n, 0)};
    std::vector<bool> in(n, false);
    // Each operation toggles one random variable: it is erased if present and inserted otherwise.
    // Any divergence in the swap sequence then shows as a slot mismatch.
    for (int op = 0; op < 4000; ++op) {
      const auto v = static_cast<uint32_t>(rng() % n);
      if (in[v]) {
        heap.erase(v);
        ref.erase(v);
      } else {
        // Keys range from -7 to 7 over 200 variables, so the variable tiebreak decides most
        // comparisons.
        const int64_t key = static_cast<int64_t>(rng() % 15) - 7;  // many ties
        heap.insert(v, key);
        ref.insert(v, key);
      }
      in[v] = !in[v];
      ASSERT_EQ(heap.size(), ref.items.size());
      for (uint32_t i = 0; i < heap.size(); ++i) {
        ASSERT_EQ(heap.items()[i].var, ref.items[i].second) << "op " << op << " slot " << i;
        ASSERT_EQ(heap.items()[i].key, ref.items[i].first);
      }
    }
  }
}

TEST(EasyMinHeapTest, GuardsItsInvariants) {
  EasyMinHeap<int32_t> heap(4);
  heap.insert(2, -1);
  // A second insert of the same variable and an erase of an absent one are both refused with
  // runtime_error, not silently ignored.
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
