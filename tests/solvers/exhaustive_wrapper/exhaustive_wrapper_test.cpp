// The exhaustive solver through the core's wrapper and the real cppint
// plug-in, against brute force over all assignments: the best solution and
// the top-k, best-energy and all-solutions lists of random models of up to
// 16 variables and degree 4; each width the plug-in narrows to (and the
// unbounded fallback) taken as the "search_bits" pair says, with the same
// exact results; number partitioning models whose coefficients need more
// than 128 bits; targets read as unbounded decimal integers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core_wrapper_fixture.hpp"
#include "target_text_cases.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using namespace vexo::wrapper_test;
using ::testing::ElementsAre;
using ::testing::Pair;

struct Wrapper {
  explicit Wrapper(const ModelImpl* m) : w(vexo_exhaustive_wrapper_create(m)) {}
  ~Wrapper() { vexo_exhaustive_wrapper_destroy(w); }
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  ExhaustiveWrapper* w;
};

Result search(const Wrapper& w, const Params& params) {
  return run_search([&](const vexo_key_value* kv) { return vexo_exhaustive_wrapper_search(w.w, kv); }, params);
}

// The list as (energy, word 0) pairs, each entry's words evaluated on the
// model to its energy.
std::vector<std::pair<energy_t, uint64_t>> list_of(const Result& r, const Problem& p) {
  std::vector<std::pair<energy_t, uint64_t>> out;
  for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(r.r); ++i) {
    out.emplace_back(r.topk_energy(i), r.topk_word(i));
    EXPECT_EQ(p.eval(&out.back().second), out.back().first) << "entry " << i;
  }
  return out;
}

// Every search mode against the sorted brute-force list of all assignments.
void expect_brute_force_results(const Problem& p, const Wrapper& w) {
  const auto all = p.all_energies();
  const energy_t best = all.front().first;

  const Result only = search(w, {});
  EXPECT_EQ(only.energy(), best);
  if (p.n() > 0) {
    EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(only.r)), best);
  }
  EXPECT_EQ(vexo_easy_solver_result_topk_count(only.r), 0u);

  // Top-k: the k lowest energies in order; ties at the cut may be any of
  // the tied assignments, but each entry is a distinct assignment.
  const uint64_t k = std::min<uint64_t>(5, all.size());
  const auto topk = list_of(search(w, {{"topk_sols", std::to_string(k)}}), p);
  ASSERT_EQ(topk.size(), k);
  for (uint64_t i = 0; i < k; ++i) EXPECT_EQ(topk[i].first, all[i].first) << "entry " << i;
  for (uint64_t i = 1; i < k; ++i) EXPECT_NE(topk[i].second, topk[i - 1].second);

  std::vector<std::pair<energy_t, uint64_t>> best_ones;
  for (const auto& e : all)
    if (e.first == best) best_ones.push_back(e);
  EXPECT_EQ(list_of(search(w, {{"best_energy_sols", "1"}}), p), best_ones);

  EXPECT_EQ(list_of(search(w, {{"all_sols", "1"}}), p), all);
}

TEST(ExhaustiveWrapperTest, ResultsMatchBruteForceOnRandomModels) {
  for (uint32_t n = 1; n <= 16; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::mt19937_64 rng(9000 + n);
    const Problem p = random_problem(rng, n);
    const Wrapper w(p.model());
    expect_brute_force_results(p, w);
  }
}

// The coefficients' size picks the width; what the caller reads is exact on
// every path, also where energies need more than 64 or 128 bits.
TEST(ExhaustiveWrapperTest, EveryNarrowingPathGivesTheExactResults) {
  const energy_t one = 1;
  struct Case {
    const char* name;
    energy_t scale;
    const char* bits;
  } cases[] = {
      {"small coefficients", one, "32"},
      {"coefficients near 2^40", one << 40, "64"},
      {"coefficients near 2^70", one << 70, "128"},
      {"coefficients near 2^130", one << 130, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::mt19937_64 rng(seed);
      const Problem p = random_problem(rng, 9, c.scale);
      const Wrapper w(p.model());
      EXPECT_EQ(search(w, {}).info_value("search_bits"), c.bits);
      expect_brute_force_results(p, w);
    }
  }
}

// (a_0 s_0 + ... + a_19 s_19)^2 with s_i = 2 x_i - 1: coefficients up to
// 8 a_i a_j, beyond 128 bits for numbers near 2^70. The optimum comes from
// a Gray-code walk over all sign choices.
TEST(ExhaustiveWrapperTest, NumberPartitioningBeyond128Bits) {
  for (unsigned bits : {70u, 130u}) {
    SCOPED_TRACE("numbers near 2^" + std::to_string(bits));
    std::mt19937_64 rng(bits);
    const uint32_t n = 20;
    std::vector<energy_t> a(n);
    for (energy_t& v : a) v = (energy_t(1) << bits) + (energy_t(rng()) << (bits - 64));
    energy_t constant = 0;
    std::vector<Term> terms;
    for (uint32_t i = 0; i < n; ++i) {
      constant += a[i] * a[i];
      for (uint32_t j = i + 1; j < n; ++j) {
        constant += 2 * a[i] * a[j];
        terms.push_back({8 * a[i] * a[j], {i, j}});
        terms.push_back({-4 * a[i] * a[j], {i}});
        terms.push_back({-4 * a[i] * a[j], {j}});
      }
    }
    const Problem p(n, constant, terms);
    ASSERT_EQ(p.n(), n);

    energy_t sum = 0;
    for (const energy_t& v : a) sum -= v;
    energy_t best = sum * sum;
    for (uint64_t i = 1; i < (uint64_t{1} << n); ++i) {
      const int v = __builtin_ctzll(i);
      const bool rises = ((i ^ (i >> 1)) >> v) & 1;
      sum += rises ? 2 * a[v] : -2 * a[v];
      best = std::min(best, sum * sum);
    }

    const Wrapper w(p.model());
    const Result r = search(w, {{"topk_sols", "2"}});
    EXPECT_EQ(r.info_value("search_bits"), "0");
    EXPECT_EQ(r.info_value("cpu_branches"), "256");
    vexo_abi_bigint rec{};
    vexo_easy_solver_result_energy(r.r, &rec);
    EXPECT_EQ(vexo::to_energy(rec), best);
    std::free(rec.limbs);
    EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), best);
    // A solution and its complement balance the same way.
    ASSERT_EQ(vexo_easy_solver_result_topk_count(r.r), 2u);
    EXPECT_EQ(r.topk_energy(0), best);
    EXPECT_EQ(r.topk_energy(1), best);
    EXPECT_EQ(r.topk_word(0) ^ r.topk_word(1), (uint64_t{1} << n) - 1);
  }
}

// "target_energy" is an unbounded decimal integer on every path: one at or
// above every energy stops at the all-zero start, one below every energy
// never stops the search; a text that is no decimal integer fails.
TEST(ExhaustiveWrapperTest, TargetsAreUnboundedIntegers) {
  const energy_t one = 1;
  for (const energy_t& scale : {one, one << 70, one << 130}) {
    std::mt19937_64 rng(77);
    const Problem p = random_problem(rng, 8, scale);
    const Wrapper w(p.model());
    const uint64_t zero = 0;
    const energy_t huge = energy_t(1) << 400;
    EXPECT_EQ(search(w, {{"target_energy", huge.str()}}).energy(), p.eval(&zero));
    EXPECT_EQ(search(w, {{"target_energy", energy_t(-huge).str()}}).energy(), p.brute_force_min());
    EXPECT_EQ(search(w, {{"target_energy", p.brute_force_min().str()}}).energy(), p.brute_force_min());
    EXPECT_THROW(search(w, {{"target_energy", "twelve"}}), std::invalid_argument);
  }
}

// Leading zeros, signs and surrounding white space in decimal targets, on
// the narrowest engine and in unbounded integers: "-010" is -10, so the
// search goes on past -9 to the optimum -110.
TEST(ExhaustiveWrapperTest, TargetsAreDecimalIntegers) {
  expect_decimal_targets("ExhaustiveSolver", {{"32-bit engine", 0, "32"}, {"unbounded", energy_t(1) << 130, "0"}}, {},
                         true, [](const Problem& p, const Params& params) {
                           const Wrapper w(p.model());
                           return search(w, params);
                         });
}

// 72 variables in unbounded integers: each chunk's inner walk covers 64
// positions. Variables 0 ... 9 carry -2 (times 2^130) and no pair, so they
// take the walk's first positions; the others carry +1 and a chain of
// pairs. The target is the planted optimum, reached early in chunk 0.
TEST(ExhaustiveWrapperTest, ATargetReachedEarlyEndsAnUnboundedSearchOfManyVariables) {
  const energy_t scale = energy_t(1) << 130;
  const uint32_t n = 72;
  const uint32_t planted = 10;
  std::vector<Term> terms;
  for (uint32_t v = 0; v < n; ++v) terms.push_back({v < planted ? energy_t(-2 * scale) : scale, {v}});
  for (uint32_t v = planted; v + 1 < n; ++v) terms.push_back({scale, {v, v + 1}});
  const Problem p(n, 0, terms);
  const Wrapper w(p.model());
  const energy_t optimum = -2 * energy_t(planted) * scale;
  const Result r = search(w, {{"target_energy", optimum.str()}});
  EXPECT_EQ(r.info_value("search_bits"), "0");
  EXPECT_EQ(r.energy(), optimum);
  const uint64_t* words = vexo_easy_solver_result_bits(r.r);
  EXPECT_EQ(words[0], (uint64_t{1} << planted) - 1);
  EXPECT_EQ(words[1], 0u);
}

// The information pairs of the fixed-width builds, then the width.
TEST(ExhaustiveWrapperTest, InformationPairs) {
  const Problem p(4, 0, {{-3, {0}}, {-3, {1}}, {2, {0, 1}}, {5, {1, 2, 3 | 0x80000000u}}});
  const Wrapper w(p.model());
  const auto info = search(w, {}).info();
  std::vector<std::pair<std::string, std::string>> plugin(info.begin() + 1, info.begin() + 7);
  EXPECT_THAT(plugin, ElementsAre(Pair("cpu_branches", "0"), Pair("gpu_branches", "0"), Pair("var_count", "4"),
                                  Pair("term_count", "4"), Pair("total_var_count", "7"), Pair("search_bits", "32")));
}

// The default callback prints each new best with its exact energy.
TEST(ExhaustiveWrapperTest, PrintedLinesCarryExactEnergies) {
  const energy_t big = energy_t(1) << 150;
  const Problem p(2, 1, {{big, {0}}, {-big, {1}}});
  const Wrapper w(p.model());
  ::testing::internal::CaptureStdout();
  const Result r = search(w, {{"enable_default_callback", "1"}});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.energy(), 1 - big);
  EXPECT_THAT(out, ::testing::EndsWith("s Energy = " + energy_t(1 - big).str() + "\n"));
}

}  // namespace
