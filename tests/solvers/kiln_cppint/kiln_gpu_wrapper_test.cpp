// The Kiln solver through the core's wrapper in GPU mode, on a test build
// of the cppint plug-in whose devices are two emulated ones: the GPU kernel
// of the 32-, 64- and 128-bit engines (the CPU search beside it switched
// off) reaches the brute-forced optimum, and a model too wide for
// either runs its CPU search behind the GPU entries, as the information
// pairs say, reading its parameters as a kernel's search does (targets,
// negative time limits). Events and lists come back widened on every path.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kiln_cppint/kiln_wrapper_support.hpp"
#include "target_text_cases.hpp"

namespace {

using namespace vexo::kiln_test;

TEST(KilnGpuWrapper, ReachesTheBruteForceOptimumOnEveryPath) {
  const uint64_t seed = 20261215;
  std::mt19937_64 rng(seed);
  struct Mode {
    int32_t g;
    const char* gpu_count;
  } modes[] = {{-1, "2"}, {1, "1"}, {2, "2"}};
  for (const Mode& mode : modes) {
    for (const PathCase& path : kPaths) {
      const Problem p = random_problem(rng, 2 + static_cast<uint32_t>(rng() % 11), path.scale);
      SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", g " + std::to_string(mode.g) + ", " +
                   path.name + ", n " + std::to_string(p.n()));
      const energy_t best = p.brute_force_min();
      const Wrapper w(p.model(), mode.g);
      EventRecorder recorder;
      recorder.attach(w);
      // Small launches keep the emulated kernel cheap; the time limit is
      // only a cap, reaching the optimum ends the search.
      const Result r = search(w, {{"block_count", "2"},
                                {"thread_count", "8"},
                                {"cpu_enable", "0"},
                                {"target_energy", best.str()},
                                {"time_limit", "120"},
                                {"topk_sols", "3"}});
      EXPECT_EQ(r.energy(), best);
      EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), best);
      EXPECT_EQ(r.info_value("mode"), "GPU");
      EXPECT_EQ(r.info_value("gpu_count"), mode.gpu_count);
      // Only a model too wide for every kernel runs on CPU threads.
      EXPECT_EQ(r.info_value("search_engine"), std::string(path.bits) == "0" ? "CPU" : "GPU");
      EXPECT_EQ(r.info_value("search_bits"), path.bits);

      // The CPU search lists only solutions better than where it started.
      if (best < zero_energy(p)) {
        ASSERT_GE(vexo_easy_solver_result_topk_count(r.r), 1u);
        EXPECT_EQ(r.topk_energy(0), best);
      }
      for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(r.r); ++i) {
        const uint64_t word = r.topk_word(i);
        EXPECT_EQ(p.eval(&word), r.topk_energy(i)) << "entry " << i;
      }

      const std::vector<EventRecorder::Event> events = recorder.events();
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front().code, 0);
      EXPECT_EQ(events.front().energy, zero_energy(p));
      energy_t lowest = zero_energy(p);
      for (const EventRecorder::Event& e : events) {
        EXPECT_NE(e.code, 2) << "no ticks were asked for";
        EXPECT_EQ(p.eval(e.words.data()), e.energy) << "event " << e.code;
        if (e.code == 1) lowest = std::min(lowest, e.energy);
      }
      EXPECT_EQ(lowest, best);
    }
  }
}

// A model too wide for every kernel still takes the GPU search's
// parameters: an unknown key fails as it does there.
TEST(KilnGpuWrapper, TheCpuSearchOfAWideModelRefusesWhatTheGpuSearchRefuses) {
  std::mt19937_64 rng(3);
  const Problem p = random_problem(rng, 6, energy_t(1) << 130);
  const Wrapper w(p.model(), -1);
  try {
    const Result r = search(w, {{"no_such_key", "1"}});
    ADD_FAILURE() << "the search ran";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown parameter: no_such_key=1");
  }
}

// The GPU search's time limit reaches the CPU search of a wide model as it
// was given: one below a microsecond still ends the search.
TEST(KilnGpuWrapper, TheCpuSearchOfAWideModelKeepsATinyTimeLimit) {
  std::mt19937_64 rng(5);
  const Problem p = random_problem(rng, 6, energy_t(1) << 130);
  const Wrapper w(p.model(), -1);
  const Result r = search(w, {{"time_limit", "1e-7"}});
  EXPECT_EQ(r.info_value("search_engine"), "CPU");
  EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), r.energy());
}

// The GPU entries read decimal targets as the CPU entries do, both on a
// kernel and in the CPU search of a model too wide for every kernel. Which
// solution a kernel reports first is not fixed, so only targets that the
// optimum alone meets are checked.
TEST(KilnGpuWrapper, TargetsAreDecimalIntegers) {
  expect_decimal_targets("KilnSolver", {{"32-bit kernel", 0, "32"}, {"unbounded", energy_t(1) << 130, "0"}},
                         {{"block_count", "2"}, {"thread_count", "8"}, {"time_limit", "60"}}, false,
                         [](const Problem& p, const Params& params) {
                           const Wrapper w(p.model(), -1);
                           return search(w, params);
                         });
}

// 0 and a negative time limit both mean no limit behind the GPU entries,
// on a kernel and in the CPU search of a model too wide for every kernel:
// each search runs on to its target, the optimum v - 100 beyond a start of
// v + 1.
TEST(KilnGpuWrapper, ANegativeTimeLimitIsNoLimitOnEveryPath) {
  for (const PathCase& path : kPaths) {
    for (const char* limit : {"0", "-1", "-0.5"}) {
      SCOPED_TRACE(std::string(path.name) + ", time_limit " + limit);
      const Problem p(2, path.scale, {{5 * path.scale, {0}}, {5 * path.scale, {1}}, {-111 * path.scale, {0, 1}}});
      const energy_t best = p.brute_force_min();
      ASSERT_EQ(best, -100 * path.scale);
      const Wrapper w(p.model(), -1);
      const Result r = search(w, {{"block_count", "2"},
                                {"thread_count", "8"},
                                {"target_energy", best.str()},
                                {"time_limit", limit}});
      EXPECT_EQ(r.info_value("search_bits"), path.bits);
      EXPECT_EQ(r.energy(), best);
    }
  }
}

}  // namespace
