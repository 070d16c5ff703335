// The parallel loop: chunk plans, coverage of every index at several worker
// counts, exceptions reaching the caller once, nesting, and the
// VEXO_NUM_THREADS parsing checked in fresh processes.
#include "core/parallel.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The current environment is copied, then edited, for the spawned probe.
extern char** environ;

namespace {

// The expectations fit chunks = min(4 * workers, n) and length = ceil(n / chunks). For example, 2
// workers and 4099 items give 8 chunks of 513. The last case needs 4 * workers computed in 64
// bits.
TEST(ParallelTest, ChunkPlans) {
  struct Case {
    uint64_t workers, n, chunks, length;
  } cases[] = {
      {8, 1000, 32, 32}, {2, 1000, 8, 125}, {300, 1000, 1000, 1},
      {2, 4099, 8, 513}, {1u << 30, 5000, 5000, 1}, {0xffffffffu, 1ull << 40, 4ull * 0xffffffffu, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.n << " items");
    const vexo::ChunkPlan plan = vexo::plan_chunks(c.workers, c.n);
    EXPECT_EQ(plan.chunks, c.chunks);
    EXPECT_EQ(plan.length, c.length);
    EXPECT_GE(plan.chunks * plan.length, c.n);
  }
}

// run_chunks passes half-open [begin, end) ranges. A counter left at 0 means a gap and one at 2
// means an overlap; the trailing () zero-initialises the counters.
TEST(ParallelTest, EveryIndexRunsOnce) {
  for (uint64_t workers : {1u, 2u, 8u, 300u}) {
    for (uint64_t n : {0u, 1u, 999u, 1000u, 1001u, 4099u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << n << " items");
      std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[n + 1]());
      vexo::detail::run_chunks(workers, n, [&](uint64_t begin, uint64_t end) {
        ASSERT_LE(end, n);
        for (uint64_t i = begin; i < end; ++i) hits[i].fetch_add(1);
      });
      for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
    }
  }
}

// With 999 items the test expects a sequential run on the calling thread in index order. With 5000
// items only coverage is checked, and each index is written by a single call, so plain ints
// suffice.
TEST(ParallelTest, ParForCoversAndRunsSmallLoopsInOrderOnTheCaller) {
  std::vector<uint64_t> order;
  const auto caller = std::this_thread::get_id();
  vexo::par_for(999, [&](uint64_t i) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(i);
  });
  ASSERT_EQ(order.size(), 999u);
  for (uint64_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);

  std::vector<int> seen(5000, 0);
  vexo::par_for(seen.size(), [&](uint64_t i) { seen[i] += 1; });
  for (int s : seen) ASSERT_EQ(s, 1);
}

// in_flight counts bodies still running. Seeing 0 in the handler means every chunk had finished
// before the exception was rethrown, and caught == 1 means it was rethrown once.
TEST(ParallelTest, WorkerExceptionReachesTheCallerOnceAfterTheJoin) {
  for (uint64_t workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(workers);
    std::atomic<int> in_flight{0};
    int caught = 0;
    try {
      vexo::detail::run_chunks(workers, 4000, [&](uint64_t begin, uint64_t end) {
        in_flight.fetch_add(1);
        for (uint64_t i = begin; i < end; ++i) {
          if (i == 1234) {
            in_flight.fetch_sub(1);
            throw std::runtime_error("boom at 1234");
          }
        }
        in_flight.fetch_sub(1);
      });
    } catch (const std::runtime_error& e) {
      ++caught;
      EXPECT_STREQ(e.what(), "boom at 1234");
      EXPECT_EQ(in_flight.load(), 0);
    }
    EXPECT_EQ(caught, 1);
  }
  // The sequential path stops at the first exception.
  uint64_t calls = 0;
  EXPECT_THROW(vexo::par_for(10, [&](uint64_t i) {
                 ++calls;
                 if (i == 3) throw std::logic_error("stop");
               }),
               std::logic_error);
  // Indices 0 to 3 ran before the throw at 3, so there were 4 calls and none after.
  EXPECT_EQ(calls, 4u);
}

TEST(ParallelTest, NestedLoops) {
  std::atomic<uint64_t> total{0};
  vexo::par_for(1000, [&](uint64_t i) {
    std::atomic<uint64_t> inner{0};
    vexo::par_for(1000, [&](uint64_t j) { inner.fetch_add(j, std::memory_order_relaxed); });
    total.fetch_add(inner.load() + i, std::memory_order_relaxed);
  });
  // Each inner loop adds 0 + ... + 999 = 499500, so the total is 1000 * 499500 + 499500 =
  // 499999500. An inner par_for inside a parallel body must complete.
  EXPECT_EQ(total.load(), 1000ull * (999ull * 1000 / 2) + 999ull * 1000 / 2);
}

// Leading spaces and a plus sign are accepted and trailing text after digits is ignored; negative,
// non-numeric, empty and null input give 0. 4294967297 (2^32 + 1) comes back as 1.
TEST(ParallelTest, ParsesTheWorkerCountText) {
  struct Case {
    const char* text;
    uint32_t parsed;
  } cases[] = {{"1", 1}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"8x", 8}, {" +4", 4}, {"4294967297", 1},
               {"", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    EXPECT_EQ(vexo::parse_thread_count(c.text), c.parsed);
  }
}

// Runs the probe with VEXO_NUM_THREADS set to `value` (unset for null) and
// returns what it printed.
uint32_t probe_thread_count(const char* value) {
  // Any inherited VEXO_NUM_THREADS entry is dropped, so the probe sees only the chosen value or
  // none at all.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("VEXO_NUM_THREADS=", 0) != 0) env_text.emplace_back(*e);
  }
  if (value != nullptr) env_text.push_back(std::string("VEXO_NUM_THREADS=") + value);
  std::vector<char*> envp;
  // The pointers into env_text stay valid because the strings are not touched again before the
  // spawn.
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and the child closes its copy of the read
  // end.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char path[] = VEXO_THREAD_COUNT_PROBE;
  char* argv[] = {path, nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that read returns end-of-file, rather than blocking, once
  // the child exits.
  close(fds[1]);
  // Zero-filled, and read takes at most 63 bytes, so the text stays terminated for stoul.
  char out[64] = {};
  const ssize_t got = read(fds[0], out, sizeof out - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_GT(got, 0);
  return static_cast<uint32_t>(std::stoul(out));
}

TEST(ParallelTest, WorkerCountFromTheEnvironment) {
  // hardware_concurrency may report 0, so the fallback is at least 1. Zero, negative, non-numeric
  // and unset values all fall back to it.
  const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    const char* value;
    uint32_t expected;
  } cases[] = {{"1", 1}, {"0", hardware}, {"-3", hardware}, {"abc", hardware},
               {"8x", 8}, {" +4", 4}, {nullptr, hardware}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EQ(probe_thread_count(c.value), c.expected);
  }
}

}  // namespace
