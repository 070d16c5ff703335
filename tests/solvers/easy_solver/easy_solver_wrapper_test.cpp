// The easy solver end to end through the core's C interface and the real
// cppint plug-in: models built from expressions, solved to their
// brute-forced optimum, energies beyond 2^64, solution lists, the
// information pairs, parameter handling and errors on the caller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "binding/easy_solver_wrapper.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;

// A number read through the out-parameter rule.
template <class Fn>
energy_t read_number(Fn&& fn) {
  vexo_abi_bigint out{};
  fn(&out);
  const energy_t v = vexo::to_energy(out);
  std::free(out.limbs);
  return v;
}

struct Term {
  energy_t coeff;
  std::vector<uint32_t> vars;  // indices into the problem's variables; bit 31 negates
};

// A problem built through the C interface: variables, an expression,
// simplified under binary rules into a model.
class Problem {
 public:
  Problem(uint32_t n, const energy_t& constant, const std::vector<Term>& terms) {
    const uint64_t shape[] = {n};
    const uint32_t first = n > 0 ? vexo_new_var_array("p", shape, 1) : 0;
    ExprImpl* e = vexo_expr_create();
    const vexo::abi_bigint k(constant);
    vexo_expr_iadd_int(e, &k);
    std::free(k.limbs);
    for (const Term& t : terms) {
      std::vector<uint32_t> ids;
      for (uint32_t v : t.vars) ids.push_back((first + (v & 0x7FFFFFFFu)) | (v & 0x80000000u));
      const vexo::abi_bigint c(t.coeff);
      vexo_expr_iadd_raw_term(e, &c, ids.data(), static_cast<uint32_t>(ids.size()));
      std::free(c.limbs);
    }
    ExprImpl* simplified = vexo_expr_simplify_as_binary(e);
    model_ = vexo_model_create(simplified);
    vexo_expr_destroy(simplified);
    vexo_expr_destroy(e);
  }
  ~Problem() { vexo_model_destroy(model_); }
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;

  const ModelImpl* model() const { return model_; }
  uint64_t n() const { return vexo_model_var_count(model_); }
  energy_t eval(const uint64_t* words) const {
    return read_number([&](vexo_abi_bigint* o) { vexo_model_eval(model_, words, o); });
  }
  energy_t brute_force_min() const {
    const uint64_t zero = 0;
    energy_t best = eval(&zero);
    for (uint64_t a = 0; a < (uint64_t{1} << n()); ++a) best = std::min(best, eval(&a));
    return best;
  }

 private:
  ModelImpl* model_;
};

Problem random_problem(std::mt19937_64& rng, uint32_t n) {
  std::vector<Term> terms;
  const uint32_t count = 3 + static_cast<uint32_t>(rng() % 12);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t degree = 1 + static_cast<uint32_t>(rng() % std::min<uint32_t>(n, 4));
    std::vector<uint32_t> vars(n);
    for (uint32_t v = 0; v < n; ++v) vars[v] = v;
    std::shuffle(vars.begin(), vars.end(), rng);
    vars.resize(degree);
    for (uint32_t& v : vars)
      if (rng() % 3 == 0) v |= 0x80000000u;
    terms.push_back({energy_t(static_cast<int>(rng() % 41) - 20), vars});
  }
  return Problem(n, energy_t(static_cast<int>(rng() % 11) - 5), terms);
}

// Owners of the C objects a test creates.
struct Wrapper {
  explicit Wrapper(const ModelImpl* m) : w(vexo_easy_solver_wrapper_create(m)) {}
  ~Wrapper() { vexo_easy_solver_wrapper_destroy(w); }
  EasySolverWrapper* w;
};
struct Result {
  EasySolverResult* r;
  ~Result() { vexo_easy_solver_result_destroy(r); }
  energy_t energy() const { return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_energy(r, o); }); }
  energy_t topk_energy(uint64_t i) const {
    return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_topk_energy(r, i, o); });
  }
  std::vector<std::pair<std::string, std::string>> info() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r); ++i)
      out.emplace_back(vexo_easy_solver_result_info_key(r, i), vexo_easy_solver_result_info_value(r, i));
    return out;
  }
};

Result search(const Wrapper& w, std::vector<std::pair<std::string, std::string>> params) {
  std::vector<vexo_key_value> kv;
  for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
  kv.push_back({nullptr, nullptr});
  return Result{vexo_easy_solver_wrapper_search(w.w, kv.data())};
}

TEST(EasySolverWrapperTest, SolvesRandomModelsToTheBruteForceOptimum) {
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const Problem p = random_problem(rng, 2 + static_cast<uint32_t>(rng() % 11));
    const energy_t best = p.brute_force_min();
    Wrapper w(p.model());
    // No time limit: only reaching the optimum ends this search.
    const Result r = search(w, {{"target_energy", best.str()}, {"time_limit", "0"}});
    EXPECT_EQ(r.energy(), best);
    if (p.n() > 0) {
      EXPECT_EQ(p.eval(vexo_easy_solver_result_bits(r.r)), best);
    }
    SolImpl* s = vexo_easy_solver_result_to_sol(r.r, p.model());
    EXPECT_EQ(read_number([&](vexo_abi_bigint* o) { vexo_sol_compute_energy(s, o); }), best);
    vexo_sol_destroy(s);
    EXPECT_EQ(vexo_easy_solver_result_bits(r.r), nullptr);
    EXPECT_EQ(vexo_easy_solver_result_topk_count(r.r), 0u);
  }
}

TEST(EasySolverWrapperTest, EnergiesBeyond64BitsAreExact) {
  const energy_t big = energy_t(1) << 100;
  const Problem p(2, 1, {{big, {0}}, {-big, {1}}});
  Wrapper w(p.model());
  const Result r = search(w, {{"target_energy", energy_t(1 - big).str()}});
  EXPECT_EQ(r.energy(), 1 - big);
  vexo_abi_bigint rec{};
  vexo_easy_solver_result_energy(r.r, &rec);
  EXPECT_EQ(rec.sign, -1);
  ASSERT_EQ(rec.limb_count, 2u);
  EXPECT_EQ(rec.limbs[0], ~uint64_t{0});
  EXPECT_EQ(rec.limbs[1], 0xFFFFFFFFFULL);
  std::free(rec.limbs);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.r)[0], 2u);
}

TEST(EasySolverWrapperTest, ListsHoldDistinctExactSolutions) {
  std::mt19937_64 rng(42);
  const Problem p = random_problem(rng, 9);
  const energy_t best = p.brute_force_min();
  Wrapper w(p.model());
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
  const Result topk = search(w, {{"topk_sols", "6"}, {"time_limit", "0.3"}, {"base_time", "0.02"}});
  EXPECT_GE(vexo_easy_solver_result_topk_count(topk.r), 1u);
  EXPECT_LE(vexo_easy_solver_result_topk_count(topk.r), 6u);
  check_list(topk);

  const Result same = search(w, {{"best_energy_sols", "0"}, {"time_limit", "0.3"}});
  EXPECT_EQ(same.energy(), best);
  check_list(same);
  for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(same.r); ++i) EXPECT_EQ(same.topk_energy(i), best);

  SolImpl* s = vexo_easy_solver_result_topk_to_sol(same.r, 0, p.model());
  EXPECT_EQ(read_number([&](vexo_abi_bigint* o) { vexo_sol_energy(s, o); }), best);
  vexo_sol_destroy(s);
}

TEST(EasySolverWrapperTest, InformationPairsInOrder) {
  const Problem p(4, 0, {{-3, {0}}, {-3, {1}}, {2, {0, 1}}, {5, {1, 2, 3 | 0x80000000u}}});
  Wrapper w(p.model());
  const Result r = search(w, {{"time_limit", "0.05"}, {"verbose", "yes"}});
  const auto info = r.info();
  std::vector<std::string> keys;
  for (const auto& [k, v] : info) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"run_time", "flip_count", "var_count", "term_count", "total_var_count",
                                            "version", "cpu_name", "cpu_threads", "total_ram", "hostname", "os",
                                            "cpu", "gpu", "ram"}));
  EXPECT_THAT(info[0].second, ::testing::MatchesRegex("[0-9]+\\.[0-9]{6}"));
  EXPECT_GT(std::stoull(info[1].second), 0u);
  EXPECT_EQ(info[2].second, "4");
  EXPECT_EQ(info[3].second, std::to_string(vexo_model_term_count(p.model(), 1) + vexo_model_term_count(p.model(), 2) +
                                           vexo_model_term_count(p.model(), 3)));
  EXPECT_EQ(info[5].second, vexo_const_str("version"));
  EXPECT_EQ(info[9].second, vexo_const_str("hostname"));
}

TEST(EasySolverWrapperTest, ModelWithoutVariables) {
  const Problem p(0, -7, {});
  Wrapper w(p.model());
  const Result r = search(w, {{"target_energy", "-7"}, {"topk_sols", "2"}});
  EXPECT_EQ(r.energy(), -7);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.r), nullptr);
  EXPECT_EQ(vexo_easy_solver_result_topk_count(r.r), 0u);
}

TEST(EasySolverWrapperTest, BadValuesFailOnTheCaller) {
  const Problem p(3, 0, {{-1, {0, 1}}, {2, {2}}});
  Wrapper w(p.model());
  EXPECT_THAT([&] { search(w, {{"time_limit", "x"}}); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stod")));
  EXPECT_THAT([&] { search(w, {{"time_limit", "0.05"}, {"topk_sols", "99999999999"}}); },
              ThrowsMessage<std::out_of_range>(HasSubstr("stoi")));
  EXPECT_THROW(search(w, {{"target_energy", "twelve"}}), std::runtime_error);
  // The wrapper still serves searches afterwards.
  const Result r = search(w, {{"target_energy", "-1"}});
  EXPECT_EQ(r.energy(), -1);
}

TEST(EasySolverWrapperTest, PluginParametersGetTheDefaultTimeLimit) {
  using KV = vexo::KeyValue;
  const auto texts = [](const vexo::PluginParams& kv) {
    std::vector<std::string> out;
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
  vexo_easy_solver_wrapper_destroy(nullptr);
  ExprImpl* e = vexo_expr_create();
  EXPECT_STREQ(vexo_expr_solver_type(e), "cppint");
  vexo_expr_destroy(e);
}

}  // namespace
