// The easy solver end to end through the core's C interface and the real
// cppint plug-in: models built from expressions, solved to their
// brute-forced optimum, energies beyond 2^64, solution lists, the
// information pairs, parameter handling (target texts among them) and errors
// on the caller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "binding/easy_solver_wrapper.hpp"
#include "core_wrapper_fixture.hpp"
#include "target_text_cases.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using namespace vexo::wrapper_test;

// Owners of the C objects a test creates.
struct Wrapper {
  // Creates the C wrapper over the model and owns it until destruction, so each test's wrapper is
  // released even when an assertion returns early.
  explicit Wrapper(const ModelImpl* m) : w(vexo_easy_solver_wrapper_create(m)) {}
  ~Wrapper() { vexo_easy_solver_wrapper_destroy(w); }
  EasySolverWrapper* w;
};
// Routes the parameter pairs through run_search, which hands the search a key/value array and
// wraps what it returns as a Result.
Result search(const Wrapper& w, const Params& params) {
  return run_search([&](const vexo_key_value* kv) { return vexo_easy_solver_wrapper_search(w.w, kv); }, params);
}

TEST(EasySolverWrapperTest, SolvesRandomModelsToTheBruteForceOptimum) {
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    // Sizes run from 2 to 12, since rng() % 11 gives 0 to 10, and every seed gives a different
    // model.
    const Problem p = random_problem(rng, 2 + static_cast<uint32_t>(rng() % 11));
    const energy_t best = p.brute_force_min();
    Wrapper w(p.model());
    // No time limit: only reaching the optimum ends this search.
    const Result r = search(w, {{"target_energy", best.str()}, {"time_limit", "0"}});
    EXPECT_EQ(r.energy(), best);
    // A model without variables yields null bits, as ModelWithoutVariables checks, so the bits are
    // evaluated only when there are variables.
    if (p.n() > 0) {
      EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), best);
    }
    // The conversion must give a solution with the same energy. The test then expects the result
    // to have no bits and an empty list.
    SolImpl* s = vexo_easy_solver_result_to_sol(r.r, p.model());
    EXPECT_EQ(read_number([&](vexo_abi_bigint* o) { vexo_sol_compute_energy(s, o); }), best);
    vexo_sol_destroy(s);
    EXPECT_EQ(vexo_easy_solver_result_bits(r.r), nullptr);
    EXPECT_EQ(vexo_easy_solver_result_topk_count(r.r), 0u);
  }
}

TEST(EasySolverWrapperTest, EnergiesBeyond64BitsAreExact) {
  const energy_t big = energy_t(1) << 100;
  // Energy is 1 + big·x0 − big·x1, so the minimum 1 − 2^100 is reached only at x0 = 0 and x1 = 1.
  const Problem p(2, 1, {{big, {0}}, {-big, {1}}});
  Wrapper w(p.model());
  const Result r = search(w, {{"target_energy", energy_t(1 - big).str()}});
  EXPECT_EQ(r.energy(), 1 - big);
  // The record is filled by the call and its limb array is freed here with std::free.
  vexo_abi_bigint rec{};
  vexo_easy_solver_result_energy(r.r, &rec);
  // Magnitude 2^100 − 1 fills all 64 bits of the low limb and 36 bits of the high one, which gives
  // two limbs with the high limb 0xFFFFFFFFF.
  EXPECT_EQ(rec.sign, -1);
  ASSERT_EQ(rec.limb_count, 2u);
  EXPECT_EQ(rec.limbs[0], ~uint64_t{0});
  EXPECT_EQ(rec.limbs[1], 0xFFFFFFFFFULL);
  std::free(rec.limbs);
  // Only variable 1 is set, so the first word of the bits is 2.
  EXPECT_EQ(vexo_easy_solver_result_bits(r.r)[0], 2u);
}

TEST(EasySolverWrapperTest, ListsHoldDistinctExactSolutions) {
  std::mt19937_64 rng(42);
  const Problem p = random_problem(rng, 9);
  const energy_t best = p.brute_force_min();
  Wrapper w(p.model());
  // Each list must hold distinct assignments, listed in non-decreasing energy. Every energy must
  // match re-evaluating its bits and must not go below the optimum.
  const auto check_list = [&](const Result& r) {
    std::set<uint64_t> seen;
    for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(r.r); ++i) {
      const uint64_t word = vexo_easy_solver_result_topk_bits(r.r, i)[0];
      EXPECT_TRUE(seen.insert(word).second) << "duplicate entry " << i;
      EXPECT_EQ(p.eval(&word), r.topk_energy(i)) << i;
      EXPECT_GE(r.topk_energy(i), best);
      if (i > 0) {
        EXPECT_LE(r.topk_energy(i - 1), r.topk_energy(i));
      }
    }
  };
  // With a time limit, the list may hold between one and the six asked-for entries, depending on
  // what was found in time.
  const Result topk = search(w, {{"topk_sols", "6"}, {"time_limit", "0.3"}, {"base_time", "0.02"}});
  EXPECT_GE(vexo_easy_solver_result_topk_count(topk.r), 1u);
  EXPECT_LE(vexo_easy_solver_result_topk_count(topk.r), 6u);
  check_list(topk);

  // The optimum as the target ends the search there, whatever the
  // machine's speed; the list holds what was reported.
  const Result same = search(w, {{"best_energy_sols", "0"}, {"target_energy", best.str()}, {"time_limit", "60"}});
  EXPECT_EQ(same.energy(), best);
  check_list(same);
  for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(same.r); ++i) EXPECT_EQ(same.topk_energy(i), best);

  SolImpl* s = vexo_easy_solver_result_topk_to_sol(same.r, 0, p.model());
  EXPECT_EQ(read_number([&](vexo_abi_bigint* o) { vexo_sol_energy(s, o); }), best);
  vexo_sol_destroy(s);
}

// Reads the information pairs of a short verbose run.
TEST(EasySolverWrapperTest, InformationPairsInOrder) {
  const Problem p(4, 0, {{-3, {0}}, {-3, {1}}, {2, {0, 1}}, {5, {1, 2, 3 | 0x80000000u}}});
  Wrapper w(p.model());
  const Result r = search(w, {{"time_limit", "0.05"}, {"verbose", "yes"}});
  const auto info = r.info();
  std::vector<std::string> keys;
  for (const auto& [k, v] : info) keys.push_back(k);
  // Both the key names and their order are fixed.
  EXPECT_EQ(keys, (std::vector<std::string>{"run_time", "flip_count", "var_count", "term_count", "total_var_count",
                                            "version", "cpu_name", "cpu_threads", "total_ram", "hostname", "os",
                                            "cpu", "gpu", "ram"}));
  // run_time has exactly six decimals.
  EXPECT_THAT(info[0].second, ::testing::MatchesRegex("[0-9]+\\.[0-9]{6}"));
  EXPECT_GT(std::stoull(info[1].second), 0u);
  EXPECT_EQ(info[2].second, "4");
  // term_count is the sum of the degree-1, degree-2 and degree-3 term counts, here 2 + 1 + 1.
  EXPECT_EQ(info[3].second, std::to_string(vexo_model_term_count(p.model(), 1) + vexo_model_term_count(p.model(), 2) +
                                           vexo_model_term_count(p.model(), 3)));
  EXPECT_EQ(info[5].second, vexo_const_str("version"));
  EXPECT_EQ(info[9].second, vexo_const_str("hostname"));
}

TEST(EasySolverWrapperTest, ModelWithoutVariables) {
  const Problem p(0, -7, {});
  Wrapper w(p.model());
  // With no variables the energy is the constant alone, and no bits or list entries come back even
  // when topk_sols asks for two.
  const Result r = search(w, {{"target_energy", "-7"}, {"topk_sols", "2"}});
  EXPECT_EQ(r.energy(), -7);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.r), nullptr);
  EXPECT_EQ(vexo_easy_solver_result_topk_count(r.r), 0u);
}

TEST(EasySolverWrapperTest, BadValuesFailOnTheCaller) {
  const Problem p(3, 0, {{-1, {0, 1}}, {2, {2}}});
  Wrapper w(p.model());
  // Parameter texts are parsed with std::stod and std::stoi, and their exceptions reach the caller
  // of search.
  EXPECT_THAT([&] { search(w, {{"time_limit", "x"}}); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stod")));
  // 99999999999 is above the int range, so std::stoi throws std::out_of_range.
  EXPECT_THAT([&] { search(w, {{"time_limit", "0.05"}, {"topk_sols", "99999999999"}}); },
              ThrowsMessage<std::out_of_range>(HasSubstr("stoi")));
  EXPECT_THROW(search(w, {{"target_energy", "twelve"}}), std::invalid_argument);
  // The wrapper still serves searches afterwards.
  const Result r = search(w, {{"target_energy", "-1"}});
  EXPECT_EQ(r.energy(), -1);
}

// "target_energy" is a decimal integer on the 64-bit path and the
// unbounded one; other texts are refused by name.
TEST(EasySolverWrapperTest, TargetsAreDecimalIntegers) {
  // Checks the target text on two engine paths: a zero base and 2^130, the second being beyond 64
  // bits.
  expect_decimal_targets("EasySolver", {{"64-bit engine", 0, ""}, {"unbounded", energy_t(1) << 130, ""}},
                         {{"time_limit", "60"}}, true, [](const Problem& p, const Params& params) {
                           const Wrapper w(p.model());
                           return search(w, params);
                         });
}

TEST(EasySolverWrapperTest, PluginParametersGetTheDefaultTimeLimit) {
  using KV = vexo::KeyValue;
  const auto texts = [](const vexo::PluginParams& kv) {
    std::vector<std::string> out;
    // Walks size() + 1 entries so that the null terminator is shown as "<end>".
    for (const KV* p = kv.data(); p != kv.data() + kv.size() + 1; ++p) {
      out.push_back(p->key == nullptr ? "<end>" : std::string(p->key) + "=" + p->value);
    }
    return out;
  };
  const KV none[] = {{nullptr, nullptr}};
  const KV mine[] = {{"time_limit", "abc"}, {nullptr, nullptr}};
  const KV near[] = {{"time_limit ", "1"}, {nullptr, nullptr}};
  const KV order[] = {{"TIME_LIMIT", "1"}, {"a", "b"}, {nullptr, nullptr}};
  struct Case {
    const KV* params;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, {"time_limit=10.0", "<end>"}},
      {none, {"time_limit=10.0", "<end>"}},
      {mine, {"time_limit=abc", "<end>"}},
      {near, {"time_limit =1", "time_limit=10.0", "<end>"}},
      {order, {"TIME_LIMIT=1", "a=b", "time_limit=10.0", "<end>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(EasySolverWrapper::plugin_params(c.params)), c.expected);
}

TEST(EasySolverWrapperTest, NullAndSolverType) {
  // Destroying a null wrapper must be accepted.
  vexo_easy_solver_wrapper_destroy(nullptr);
  ExprImpl* e = vexo_expr_create();
  // The expression reports the solver type of the build being tested.
  EXPECT_STREQ(vexo_expr_solver_type(e), "cppint");
  vexo_expr_destroy(e);
}

}  // namespace
