// The device layer's CPU emulation running small kernel bodies written as a
// device kernel would be: a block minimum with the lowest thread winning
// ties, the layer's block reduction, a grid that takes work items from an
// atomic counter, and blocks that talk through acquire/release flags. Each
// result is checked against a plain loop; grids larger than the resident
// blocks must complete.
#include "vexo/device/emulated_grid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vexo/device/hd.hpp"

namespace {

using vexo::device::EmuThread;
using vexo::device::LaunchShape;

struct MinTag {};

// Block b reduces values[b*T .. b*T+T) to (minimum, lowest index holding it)
// by a tree over static shared memory; thread 0 writes the pair.
template <class Dev>
VEXO_HD void block_min_body(Dev& dev, const int64_t* values, int64_t* out_min, uint32_t* out_index) {
  constexpr size_t kMaxThreads = 256;
  int64_t* best = dev.template static_shared<MinTag, int64_t, kMaxThreads>();
  uint32_t* where = reinterpret_cast<uint32_t*>(dev.dynamic_shared());
  const unsigned t = dev.thread_index();
  const unsigned T = dev.block_dim();
  best[t] = values[size_t{dev.block_index()} * T + t];
  where[t] = t;
  dev.sync_block();
  for (unsigned stride = 1; stride < T; stride *= 2) {
    if (t % (2 * stride) == 0 && t + stride < T) {
      const unsigned o = t + stride;
      if (best[o] < best[t] || (best[o] == best[t] && where[o] < where[t])) {
        best[t] = best[o];
        where[t] = where[o];
      }
    }
    dev.sync_block();
  }
  if (t == 0) {
    out_min[dev.block_index()] = best[0];
    out_index[dev.block_index()] = where[0];
  }
}

TEST(EmulatedGrid, BlockMinimumMatchesAPlainLoop) {
  struct Case {
    unsigned grid, block, resident;
  };
  const Case cases[] = {{1, 1, 1}, {1, 64, 1}, {5, 64, 2}, {9, 37, 3}, {4, 128, 8}};
  const uint64_t seed = 15001;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE("grid " + std::to_string(c.grid) + " block " + std::to_string(c.block) + " resident " +
                 std::to_string(c.resident));
    // Few distinct values, so ties are common.
    std::vector<int64_t> values(size_t{c.grid} * c.block);
    for (auto& v : values) v = static_cast<int64_t>(rng() % 5) - 2;
    std::vector<int64_t> got_min(c.grid, 99);
    std::vector<uint32_t> got_index(c.grid, 999);
    const LaunchShape shape{c.grid, c.block, c.block * sizeof(uint32_t)};
    vexo::device::emulate_grid(shape, c.resident, [&](EmuThread& dev) {
      block_min_body(dev, values.data(), got_min.data(), got_index.data());
    });
    for (unsigned b = 0; b < c.grid; ++b) {
      int64_t best = values[size_t{b} * c.block];
      uint32_t where = 0;
      for (uint32_t t = 1; t < c.block; ++t) {
        if (values[size_t{b} * c.block + t] < best) {
          best = values[size_t{b} * c.block + t];
          where = t;
        }
      }
      EXPECT_EQ(got_min[b], best) << "block " << b;
      EXPECT_EQ(got_index[b], where) << "block " << b;
    }
  }
}

struct SumTag {};
struct PairTag {};

// A value and its index, combined to the smaller value, on ties the smaller
// index: a strict order, as the reduction requires of its combiner.
struct Pair {
  int64_t value;
  uint32_t index;
  uint32_t pad;
};
struct FirstPair {
  VEXO_HD Pair operator()(const Pair& a, const Pair& b) const {
    return (b.value < a.value || (b.value == a.value && b.index < a.index)) ? b : a;
  }
};
struct Sum {
  VEXO_HD int64_t operator()(int64_t a, int64_t b) const { return a + b; }
};

// Several rounds of two reductions back to back, so each reuses slots the
// last one has just read; every thread records what it was handed.
template <class Dev>
VEXO_HD void block_reduce_body(Dev& dev, const int64_t* values, uint32_t rounds, int64_t* sums, Pair* firsts) {
  const unsigned T = dev.block_dim();
  for (uint32_t r = 0; r < rounds; ++r) {
    const size_t at = (size_t{dev.block_index()} * rounds + r) * T + dev.thread_index();
    const int64_t v = values[at];
    sums[at] = dev.template reduce<SumTag>(v, Sum{});
    firsts[at] = dev.template reduce<PairTag>(Pair{v, dev.thread_index(), 0}, FirstPair{});
  }
  dev.count_reads(dev.thread_index() + 1);
}

TEST(EmulatedGrid, BlockReductionHandsEveryThreadTheBlocksResult) {
  struct Case {
    unsigned grid, block, resident;
  };
  // One thread, a partial warp, whole warps, a partial last warp.
  const Case cases[] = {{1, 1, 1}, {2, 31, 2}, {1, 32, 1}, {3, 33, 2}, {2, 64, 2}, {1, 100, 1}};
  const uint32_t rounds = 4;
  const uint64_t seed = 15003;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE("grid " + std::to_string(c.grid) + " block " + std::to_string(c.block));
    const size_t total = size_t{c.grid} * rounds * c.block;
    std::vector<int64_t> values(total);
    for (auto& v : values) v = static_cast<int64_t>(rng() % 7) - 3;
    std::vector<int64_t> sums(total, 0);
    std::vector<Pair> firsts(total, Pair{99, 999, 0});
    const uint64_t reads_before = vexo::device::emulated_read_count().load();
    vexo::device::emulate_grid({c.grid, c.block, 0}, c.resident, [&](EmuThread& dev) {
      block_reduce_body(dev, values.data(), rounds, sums.data(), firsts.data());
    });
    for (size_t row = 0; row < size_t{c.grid} * rounds; ++row) {
      int64_t sum = 0;
      Pair first{values[row * c.block], 0, 0};
      for (uint32_t t = 0; t < c.block; ++t) {
        const int64_t v = values[row * c.block + t];
        sum += v;
        if (v < first.value) first = Pair{v, t, 0};
      }
      for (uint32_t t = 0; t < c.block; ++t) {
        EXPECT_EQ(sums[row * c.block + t], sum) << "row " << row << " thread " << t;
        EXPECT_EQ(firsts[row * c.block + t].value, first.value) << "row " << row << " thread " << t;
        EXPECT_EQ(firsts[row * c.block + t].index, first.index) << "row " << row << " thread " << t;
      }
    }
    // Each thread's read tally joins the process count when it leaves.
    EXPECT_EQ(vexo::device::emulated_read_count().load() - reads_before,
              uint64_t{c.grid} * c.block * (c.block + 1) / 2);
  }
}

struct ItemTag {};

// Persistent-style grid: each block's thread 0 takes the next item from a
// global counter and shares it; the block's threads then add up the item's
// slice of the input with device atomics into the item's cell.
template <class Dev>
VEXO_HD void work_queue_body(Dev& dev, uint32_t* counter, uint32_t items, const uint32_t* input, uint32_t per_item,
                             uint64_t* sums, uint32_t* taken_by) {
  uint32_t* item = dev.template static_shared<ItemTag, uint32_t, 1>();
  for (;;) {
    if (dev.thread_index() == 0) *item = Dev::atomic_add(counter, 1u);
    dev.sync_block();
    const uint32_t i = *item;
    dev.sync_block();
    if (i >= items) return;
    for (uint32_t k = dev.thread_index(); k < per_item; k += dev.block_dim()) {
      Dev::atomic_add(&sums[i], uint64_t{input[size_t{i} * per_item + k]});
    }
    if (dev.thread_index() == 0) Dev::atomic_add(&taken_by[i], 1u);
  }
}

TEST(EmulatedGrid, AtomicWorkQueueCoversEveryItemOnce) {
  struct Case {
    unsigned grid, block, resident, items;
  };
  const Case cases[] = {{3, 32, 3, 50}, {8, 16, 2, 20}, {1, 64, 1, 7}, {6, 8, 6, 0}};
  const uint64_t seed = 15002;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE("items " + std::to_string(c.items) + " resident " + std::to_string(c.resident));
    const uint32_t per_item = 40;
    std::vector<uint32_t> input(size_t{c.items} * per_item);
    for (auto& v : input) v = static_cast<uint32_t>(rng() % 1000);
    std::vector<uint64_t> sums(c.items, 0);
    std::vector<uint32_t> taken(c.items, 0);
    uint32_t counter = 0;
    vexo::device::emulate_grid({c.grid, c.block, 0}, c.resident, [&](EmuThread& dev) {
      work_queue_body(dev, &counter, c.items, input.data(), per_item, sums.data(), taken.data());
    });
    for (uint32_t i = 0; i < c.items; ++i) {
      uint64_t expected = 0;
      for (uint32_t k = 0; k < per_item; ++k) expected += input[size_t{i} * per_item + k];
      EXPECT_EQ(sums[i], expected) << "item " << i;
      EXPECT_EQ(taken[i], 1u) << "item " << i;
    }
    // Every block took one item past the end before it stopped.
    EXPECT_EQ(counter, c.items + c.grid);
  }
}

// Block 0 publishes a value and a flag with a release store; the other
// blocks spin on the flag with acquire loads. That only finishes when the
// blocks are resident at the same time, as on a device.
template <class Dev>
VEXO_HD void handoff_body(Dev& dev, uint32_t* flag, uint64_t* payload, uint64_t* seen) {
  if (dev.thread_index() != 0) return;
  if (dev.block_index() == 0) {
    *payload = 0x5EED;
    Dev::store_release(flag, 1u);
  } else {
    while (Dev::load_acquire(flag) == 0) {
    }
    seen[dev.block_index()] = *payload;
  }
}

TEST(EmulatedGrid, ResidentBlocksRunConcurrently) {
  uint32_t flag = 0;
  uint64_t payload = 0;
  std::vector<uint64_t> seen(4, 0);
  vexo::device::emulate_grid({4, 2, 0}, 4, [&](EmuThread& dev) { handoff_body(dev, &flag, &payload, seen.data()); });
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 0x5EED, 0x5EED, 0x5EED}));
}

// An emulated entry reads the launch's argument array like the runtime does.
void add_scalar_body(EmuThread& dev, uint64_t* cells, uint64_t value) {
  EmuThread::atomic_add(&cells[dev.block_index()], value + dev.thread_index());
}

TEST(EmulatedGrid, EntryUnpacksTheArgumentArray) {
  std::vector<uint64_t> cells(3, 0);
  uint64_t* cells_ptr = cells.data();
  uint64_t value = 10;
  void* args[] = {&cells_ptr, &value};
  const auto launch = vexo::device::emulated_entry<&add_scalar_body>(args);
  value = 1000;  // the launch holds its own copy
  launch({3, 4, 0}, 2);
  // Per block: 4 threads add 10 + t for t = 0..3.
  EXPECT_EQ(cells, (std::vector<uint64_t>{46, 46, 46}));
}

TEST(EmulatedGrid, EmptyLaunchRunsNothing) {
  int runs = 0;
  vexo::device::emulate_grid({0, 64, 0}, 4, [&](EmuThread&) { ++runs; });
  EXPECT_EQ(runs, 0);
}

}  // namespace
