// The best-only search split between CPU threads and a GPU driver, with an
// emulated driver that grabs blocks of chunks from the shared counter,
// finds each block's best by brute force over the chunk's assignments and
// hands strict improvements back through the hook: optimum, each chunk
// taken once, prefix-bit clamps, target stops, a failing driver, and list
// modes staying on the CPU split.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "exhaustive_fixture.hpp"

namespace vexo::testing_support {
namespace {

using E = int64_t;
using Algo = exhaustive::SearchAlgorithm<int32_t, E>;

// A stand-in device: `blocks` chunks per launch.
struct EmulatedDriver {
  // Read by chunk_best for the variable count and the energy of a full assignment word.
  const MaskModel* model;
  // Points at the search's own variable order, so chunk c's fixed positions match the ones the CPU
  // side uses for the same chunk.
  const std::vector<uint32_t>* order;
  uint32_t prefix_bits = 9;
  uint32_t blocks = 7;
  bool fail = false;
  int calls = 0;
  // Every claimed block, also the last one cut short at run.chunks; grabbed() sums these to check
  // how the chunks were split.
  std::vector<std::pair<uint32_t, uint32_t>> grabs;  // [start, end)

  // Lowest energy of chunk c, first in word order on ties.
  std::pair<E, uint64_t> chunk_best(uint32_t c, uint32_t e) const {
    const uint32_t n = model->n;
    // Chunk c fixes the last e positions in order by its Gray code, as in gpu_chunk_state; e.g. c
    // = 3 gives gray 2, so only position order[n - e + 1] is set.
    const uint32_t gray = c ^ (c >> 1);
    uint64_t fixed = 0;
    for (uint32_t i = 0; i < e; ++i) {
      if ((gray >> i) & 1) fixed |= uint64_t{1} << (*order)[n - e + i];
    }
    std::pair<E, uint64_t> best{model->energy_as<E>(fixed), fixed};
    // Walks every assignment of the first n - e positions; comparing pairs breaks energy ties by
    // the smaller word.
    for (uint64_t f = 1; f < (uint64_t{1} << (n - e)); ++f) {
      uint64_t a = fixed;
      for (uint32_t p = 0; p < n - e; ++p) {
        if ((f >> p) & 1) a |= uint64_t{1} << (*order)[p];
      }
      best = std::min(best, std::pair<E, uint64_t>{model->energy_as<E>(a), a});
    }
    return best;
  }

  // Counts the call before the failure check, so a failing driver still shows one call.
  void run(exhaustive::GpuChunkRun<E>& run) {
    ++calls;
    if (fail) throw std::runtime_error("device lost");
    E run_best = run.best_cell->load();
    for (;;) {
      // Claims `blocks` chunks at once from the counter shared with the CPU threads; an overshoot
      // past run.chunks ends this driver's loop.
      const uint32_t start = run.counter->fetch_add(blocks);
      if (start >= run.chunks) return;
      const uint32_t end = std::min(run.chunks, start + blocks);
      grabs.emplace_back(start, end);
      // Takes in any better energy the CPU threads stored since the last block.
      run_best = std::min(run_best, run.best_cell->load());
      // Seeded with the current best, so only a strict improvement over it goes to the hook.
      std::pair<E, uint64_t> device{run_best, 0};
      bool improved = false;
      for (uint32_t c = start; c < end; ++c) {
        const auto b = chunk_best(c, run.prefix_bits);
        if (b.first < device.first) {
          device = b;
          improved = true;
        }
      }
      if (improved) {
        run_best = device.first;
        // Reports through the hook first and only then publishes the energy to the shared cell.
        run.hook(device.first, &device.second, 1, run.hook_data);
        run.best_cell->store(run_best);
      }
      if (run.target != IntTraits<E>::kMin && run_best <= run.target) {
        // Moving the counter to the end makes every other taker find no chunks left, which ends
        // the CPU side as well.
        run.counter->store(run.chunks);
        return;
      }
    }
  }

  uint32_t grabbed() const {
    uint32_t count = 0;
    for (const auto& [start, end] : grabs) count += end - start;
    return count;
  }
};

struct GpuFixture {
  // search is declared before mm, so this initialiser order matches member order; the lambdas
  // capture this, so a fixture must stay where it was built.
  explicit GpuFixture(const RawModel& raw) : search(raw), mm(raw) {
    driver.model = &mm;
    driver.order = &search.algo.var_order_;
    search.algo.gpu_driver_.prefix_bits = [this](uint32_t, uint32_t) { return driver.prefix_bits; };
    search.algo.gpu_driver_.run = [this](exhaustive::GpuChunkRun<E>& run) { driver.run(run); };
  }
  SearchFixture<int32_t, E> search;
  MaskModel mm;
  EmulatedDriver driver;
};

TEST(ExhaustiveGpuSplit, CpuThreadsAndTheDriverShareTheChunks) {
  struct Case {
    uint32_t n;
    uint32_t prefix_bits;  // as the device side reports it
    uint32_t chunks;       // after clamping
    uint32_t blocks;
    unsigned threads;
  };
  // As the chunk column expects: 9 and 10 bits give 2^9 and 2^10 chunks, 3 bits for n = 18 still
  // give 256, and 40 bits for n = 18 give 2^17.
  const Case cases[] = {
      {17, 9, 512, 7, 4}, {18, 3, 256, 64, 2}, {18, 40, 1u << 17, 1000, 1}, {19, 10, 1024, 1, 8},
  };
  const uint64_t seed = 16020;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " prefix bits " + std::to_string(c.prefix_bits));
    const RawModel raw = random_model(rng, c.n, 3, 100, 40);
    GpuFixture f(raw);
    f.driver.prefix_bits = c.prefix_bits;
    f.driver.blocks = c.blocks;
    f.search.algo.thread_count_ = c.threads;
    f.search.algo.search();
    const auto all = f.mm.sorted_all<E>();
    EXPECT_EQ(f.search.algo.best_energy_, all[0].first);
    EXPECT_EQ(f.mm.energy_as<E>(word0(f.search.algo.best_bits_)), all[0].first);
    EXPECT_EQ(f.search.algo.total_branches_, c.chunks);
    // Every chunk is taken exactly once, either by a CPU thread or in a driver block.
    EXPECT_EQ(f.search.algo.cpu_branches_.load() + f.driver.grabbed(), c.chunks);
    // The driver is launched once per search, whatever the number of chunks.
    EXPECT_EQ(f.driver.calls, 1);
  }
}

TEST(ExhaustiveGpuSplit, ChunkStatesFixTheLastPositionsInOrder) {
  std::mt19937_64 rng(16024);
  const RawModel raw = random_model(rng, 19, 2, 9, 30);
  SearchFixture<int32_t, E> f(raw);
  const exhaustive::SolDelta<int32_t, E> base(f.dm, f.algo, f.algo.var_order_);
  const MaskModel mm(raw);
  const uint32_t e = 10;
  for (uint32_t c = 0; c < (1u << e); ++c) {
    const uint32_t gray = c ^ (c >> 1);
    uint64_t want = 0;
    for (uint32_t i = 0; i < e; ++i) {
      if ((gray >> i) & 1) want |= uint64_t{1} << f.algo.var_order_[19 - e + i];
    }
    // For every c of a 10-bit split, the CPU's chunk start must agree with the emulator's
    // Gray-code bits and with the independent energy.
    const auto state = f.algo.gpu_chunk_state(base, c, e);
    ASSERT_EQ(word0(state.bits_), want) << c;
    ASSERT_EQ(state.energy_, mm.energy_as<E>(want)) << c;
  }
}

TEST(ExhaustiveGpuSplit, ATargetStopsBothSides) {
  std::mt19937_64 rng(16021);
  const RawModel raw = random_model(rng, 18, 2, 100, 60);
  const MaskModel mm(raw);
  const auto all = mm.sorted_all<E>();
  for (unsigned threads : {0u, 3u}) {
    SCOPED_TRACE("CPU threads " + std::to_string(threads));
    GpuFixture f(raw);
    f.search.algo.thread_count_ = threads;
    // An energy from about the lowest 2% of all assignments, so the search can stop well before
    // the end.
    f.search.algo.target_ = all[all.size() / 50].first;
    f.search.algo.has_target_ = true;
    f.search.algo.search();
    EXPECT_LE(f.search.algo.best_energy_, f.search.algo.target_);
    // With 9 prefix bits on 18 variables there are 512 chunks; a target stop must not make any
    // side take more.
    EXPECT_LE(f.search.algo.cpu_branches_.load() + f.driver.grabbed(), 512u);
  }
}

TEST(ExhaustiveGpuSplit, ADriverFailureReachesTheCaller) {
  std::mt19937_64 rng(16022);
  GpuFixture f(random_model(rng, 17, 2, 100, 30));
  f.driver.fail = true;
  // The driver's exception leaves search() with its message unchanged.
  EXPECT_THAT([&] { f.search.algo.search(); }, ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("device lost")));
}

// Splits of 72 to 80 variables whose chunks no device takes (too wide for
// a launch): the CPU threads walk 40 to 71 positions per chunk and reach
// the planted optimum early; a reported split above 31 bits is clamped to
// 2^31 chunks.
TEST(ExhaustiveGpuSplit, WideChunksOfManyVariablesReachAnEarlyTarget) {
  struct Case {
    uint32_t n;
    uint32_t prefix_bits;  // as the device side reports it
    uint32_t chunks;       // after clamping
  };
  const Case cases[] = {{72, 40, 1u << 31}, {72, 8, 256}, {77, 12, 4096}, {80, 8, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " prefix bits " + std::to_string(c.prefix_bits));
    const PlantedModel p = planted_model(c.n, 11, false);
    SearchFixture<int32_t, E> f(p.raw);
    int calls = 0;
    f.algo.gpu_driver_.prefix_bits = [&](uint32_t, uint32_t) { return c.prefix_bits; };
    // A driver that takes no chunks, so the CPU threads cover all of them while the driver is
    // still called once.
    f.algo.gpu_driver_.run = [&](exhaustive::GpuChunkRun<E>&) { ++calls; };
    f.algo.thread_count_ = 2;
    f.algo.target_ = p.energy;
    f.algo.has_target_ = true;
    f.algo.search();
    EXPECT_EQ(f.algo.best_energy_, p.energy);
    EXPECT_EQ(f.algo.best_bits_, p.words);
    EXPECT_EQ(f.algo.total_branches_, c.chunks);
    EXPECT_EQ(calls, 1);
  }
}

TEST(ExhaustiveGpuSplit, ListModesAndSmallModelsStayOnTheCpu) {
  std::mt19937_64 rng(16023);
  {
    GpuFixture f(random_model(rng, 17, 2, 100, 30));
    // Top-k search keeps all 256 chunks on the CPU and never launches the driver.
    f.search.algo.search_topk(3);
    EXPECT_EQ(f.driver.calls, 0);
    EXPECT_EQ(f.search.algo.total_branches_, 256u);
  }
  {
    GpuFixture f(random_model(rng, 16, 2, 100, 30));
    f.search.algo.search();
    EXPECT_EQ(f.driver.calls, 0);
    // At 16 variables the search does not split into chunks at all, so the driver is not called
    // and no branches are counted.
    EXPECT_EQ(f.search.algo.total_branches_, 0u);
  }
}

}  // namespace
}  // namespace vexo::testing_support
