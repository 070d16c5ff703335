// The Kiln solver end to end through the core's wrapper in CPU mode, on the
// cppint plug-in in build/lib: random models solved to their brute-forced
// optimum on every narrowing path (32-, 64- and 128-bit engines and
// unbounded integers, told apart by the "search_bits" pair), number
// partitioning beyond 2^64 and 2^128, target texts (decimal integers only),
// lists, the progress events and hints.
#include <dlfcn.h>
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

// True when the plug-in the core loaded sees a usable GPU (g = -1 then
// takes GPU mode).
bool gpu_usable() {
  void* lib = dlopen(VEXO_KILN_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  const auto count = reinterpret_cast<int (*)()>(dlsym(lib, "vexo_kiln_gpu_device_count"));
  const bool usable = count != nullptr && count() > 0;
  dlclose(lib);
  return usable;
}

TEST(KilnCpuWrapper, ReachesTheBruteForceOptimumOnEveryPath) {
  const uint64_t seed = 20261214;
  std::mt19937_64 rng(seed);
  for (const int32_t g : {0, -1}) {
    for (const PathCase& path : kPaths) {
      for (int k = 0; k < 3; ++k) {
        const Problem p = random_problem(rng, 2 + static_cast<uint32_t>(rng() % 13), path.scale);
        SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", g " + std::to_string(g) + ", " + path.name +
                     ", n " + std::to_string(p.n()));
        const energy_t best = p.brute_force_min();
        const Wrapper w(p.model(), g);
        if (g < 0 && gpu_usable()) GTEST_SKIP() << "a GPU is usable: g = -1 takes GPU mode";
        // The time limit is only a cap: reaching the optimum ends the search.
        const Result r = search(w, {{"target_energy", best.str()}, {"time_limit", "120"}, {"thread_count", "2"}});
        EXPECT_EQ(r.energy(), best);
        EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), best);
        EXPECT_EQ(r.info_value("mode"), "CPU");
        EXPECT_EQ(r.info_value("search_bits"), path.bits);
        EXPECT_EQ(r.info_value("var_count"), std::to_string(p.n()));
      }
    }
  }
}

// "target_energy" is an unbounded integer on every path: the optimum's own
// text ends the search there, and the optimum plus 2^200 (the optimum again
// to any reader that keeps only 32, 64 or 128 bits) lies above the all-zero
// energy, so the search ends before its first pass with the all-zero
// assignment. A text that is no decimal integer is refused.
TEST(KilnCpuWrapper, TargetTextsAreReadAsUnboundedIntegersOnEveryPath) {
  const uint64_t seed = 5;
  std::mt19937_64 rng(seed);
  for (const PathCase& path : kPaths) {
    const Problem p = random_problem(rng, 8, path.scale);
    const energy_t best = p.brute_force_min();
    const struct Case {
      const char* name;
      energy_t target;
      energy_t energy;
    } cases[] = {
        {"the optimum", best, best},
        {"the optimum plus 2^200", best + (energy_t(1) << 200), zero_energy(p)},
    };
    const Wrapper w(p.model(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", " + path.name + ", " + c.name);
      // The time limit is only a cap: the target ends the search.
      const Result r = search(w, {{"target_energy", c.target.str()}, {"time_limit", "120"}, {"thread_count", "2"}});
      EXPECT_EQ(r.energy(), c.energy);
      EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), c.energy);
      EXPECT_EQ(r.info_value("search_bits"), path.bits);
    }
    EXPECT_THROW(search(w, {{"target_energy", "twelve"}}), std::invalid_argument);
  }
}

// Leading zeros, signs and surrounding white space in decimal targets, on
// the narrowest engine and in unbounded integers.
TEST(KilnCpuWrapper, TargetsAreDecimalIntegers) {
  expect_decimal_targets("KilnSolver", {{"32-bit engine", 0, "32"}, {"unbounded", energy_t(1) << 130, "0"}},
                         {{"time_limit", "60"}, {"thread_count", "2"}}, true,
                         [](const Problem& p, const Params& params) {
                           const Wrapper w(p.model(), 0);
                           return search(w, params);
                         });
}

// d^2 for d = sum a_i (2 x_i - 1), with a perfect split planted: numbers
// near 2^70 give coefficients near 2^142, numbers near 2^130 near 2^262.
Problem number_partition(uint32_t n, int bits, std::mt19937_64& rng) {
  std::vector<energy_t> a(n);
  energy_t planted = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    a[i] = (energy_t(1) << (bits - 1)) + (energy_t(rng()) << (bits - 64));
    planted += (rng() & 1) ? a[i] : energy_t(-a[i]);
  }
  a[n - 1] = planted < 0 ? energy_t(-planted) : planted;
  energy_t total = 0;
  for (const energy_t& v : a) total += v;
  // d^2 = total^2 - 4 total sum a_i x_i + 4 sum_i a_i^2 x_i + 8 sum_{i<j} a_i a_j x_i x_j
  std::vector<Term> terms;
  for (uint32_t i = 0; i < n; ++i) {
    terms.push_back({4 * a[i] * a[i] - 4 * total * a[i], {i}});
    for (uint32_t j = i + 1; j < n; ++j) terms.push_back({8 * a[i] * a[j], {i, j}});
  }
  return Problem(n, total * total, terms);
}

TEST(KilnCpuWrapper, SplitsNumbersBeyond2To64And2To128Exactly) {
  const uint64_t seed = 2026;
  std::mt19937_64 rng(seed);
  for (const int bits : {70, 130}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", 20 numbers near 2^" + std::to_string(bits));
    const Problem p = number_partition(20, bits, rng);
    const Wrapper w(p.model(), 0);
    const Result r = search(w, {{"target_energy", "0"}, {"time_limit", "300"}});
    EXPECT_EQ(r.energy(), 0);
    EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), 0);
    EXPECT_EQ(r.info_value("search_bits"), "0");
  }
}

TEST(KilnCpuWrapper, ListsHoldDistinctSolutionsInEnergyOrder) {
  const uint64_t seed = 7;
  std::mt19937_64 rng(seed);
  for (const PathCase& path : kPaths) {
    for (const char* mode : {"topk_sols", "best_energy_sols"}) {
      const Problem p = random_problem(rng, 10, path.scale);
      SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", " + path.name + ", " + mode);
      const energy_t best = p.brute_force_min();
      const Wrapper w(p.model(), 0);
      const Result r = search(w, {{"target_energy", best.str()}, {"time_limit", "120"}, {mode, "4"}});
      ASSERT_EQ(r.energy(), best);
      ASSERT_GE(vexo_easy_solver_result_topk_count(r.r), 1u);
      ASSERT_LE(vexo_easy_solver_result_topk_count(r.r), 4u);
      EXPECT_EQ(r.topk_energy(0), best);
      std::set<uint64_t> seen;
      for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(r.r); ++i) {
        const uint64_t word = r.topk_word(i);
        EXPECT_EQ(p.eval(&word), r.topk_energy(i)) << "entry " << i;
        EXPECT_TRUE(seen.insert(word).second) << "entry " << i << " repeats an earlier one";
        if (i > 0) {
          EXPECT_LE(r.topk_energy(i - 1), r.topk_energy(i));
        }
        if (std::string(mode) == "best_energy_sols") {
          EXPECT_EQ(r.topk_energy(i), best);
        }
      }
    }
  }
}

// Event 0 first, with the all-zero assignment; each new best (event 1) with
// its solution's energy; one timer tick (event 2) with the best so far,
// since the callback asks for ticks at once and stops them at the first.
TEST(KilnCpuWrapper, ReportsStartNewBestsAndOneTimerTick) {
  const uint64_t seed = 11;
  std::mt19937_64 rng(seed);
  for (const PathCase& path : kPaths) {
    SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", " + path.name);
    const Problem p = random_problem(rng, 12, path.scale);
    const Wrapper w(p.model(), 0);
    EventRecorder recorder;
    recorder.start_answer = 1e-9;
    recorder.tick_answer = 0.0;
    recorder.attach(w);
    const Result r = search(w, {{"time_limit", "0.3"}, {"base_time", "0.01"}, {"thread_count", "2"}});
    const std::vector<EventRecorder::Event> events = recorder.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, 0);
    EXPECT_EQ(events.front().energy, zero_energy(p));
    EXPECT_EQ(events.front().words, std::vector<uint64_t>(word_count(p), 0));
    int starts = 0, ticks = 0;
    energy_t lowest = zero_energy(p);
    for (const EventRecorder::Event& e : events) {
      EXPECT_EQ(p.eval(e.words.data()), e.energy) << "event " << e.code;
      starts += e.code == 0;
      ticks += e.code == 2;
      if (e.code == 1) {
        EXPECT_LT(e.energy, zero_energy(p));
        lowest = std::min(lowest, e.energy);
      }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(lowest, r.energy());
  }
}

// One term of 40 literals is the only non-zero energy: local moves see a
// flat landscape, so only a hint of the planted assignment reaches it. The
// complement of the planted assignment is as far from it as a start can be.
TEST(KilnCpuWrapper, AHintOfThePlantedAssignmentReachesTheNeedle) {
  const uint32_t n = 40;
  std::vector<int> planted(n), wrong(n);
  std::vector<uint32_t> lits;
  for (uint32_t v = 0; v < n; ++v) {
    planted[v] = static_cast<int>((0x5A3C96F00Full >> v) & 1);
    wrong[v] = 1 - planted[v];
    lits.push_back(planted[v] ? v : v | 0x80000000u);
  }
  struct Case {
    const char* name;
    std::vector<const std::vector<int>*> hints;
    bool found;
    const char* time_limit;
  } cases[] = {
      {"no hint", {}, false, "0.3"},
      {"the planted one", {&planted}, true, "120"},
      {"wrong, then planted", {&wrong, &planted}, true, "120"},
  };
  for (const PathCase& path : kPaths) {
    const Problem p(n, energy_t(0), {{-path.scale, lits}});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ", " + c.name);
      const Wrapper w(p.model(), 0);
      for (const std::vector<int>* h : c.hints) vexo_kiln_wrapper_hint(w.w, words_of(p, *h).data());
      const Result r = search(w, {{"target_energy", (-path.scale).str()}, {"time_limit", c.time_limit},
                                {"thread_count", "2"}});
      EXPECT_EQ(r.info_value("search_bits"), path.bits);
      EXPECT_EQ(r.energy(), c.found ? energy_t(-path.scale) : energy_t(0));
      if (c.found) {
        EXPECT_EQ(vexo_easy_solver_result_bits(r.r)[0], words_of(p, planted)[0]);
      }
    }
  }
}

}  // namespace
