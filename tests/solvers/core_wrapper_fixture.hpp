// Helpers of the tests that drive a solver through the core's C interface
// (the easy, exhaustive and Kiln wrappers): problems built from
// expressions and simplified into models, brute-forced over all
// assignments, and the reading of a solver result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo::wrapper_test {

using vexo::energy_t;
using Params = std::vector<std::pair<std::string, std::string>>;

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
  // Every assignment of the model's variables (n < 64) with its energy,
  // by ascending energy and then word.
  std::vector<std::pair<energy_t, uint64_t>> all_energies() const {
    std::vector<std::pair<energy_t, uint64_t>> out;
    for (uint64_t a = 0; a < (uint64_t{1} << n()); ++a) out.emplace_back(eval(&a), a);
    std::sort(out.begin(), out.end());
    return out;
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

// Up to 14 terms of degree 1 to 4 over n variables, coefficients in
// [-20, 20] times scale; a scale other than 1 adds a random offset below
// scale / 2 to each, so that the coefficients need every bit of it.
inline Problem random_problem(std::mt19937_64& rng, uint32_t n, const energy_t& scale = 1) {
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
    energy_t coeff = energy_t(static_cast<int>(rng() % 41) - 20) * scale;
    if (scale != 1) coeff += energy_t(rng()) * scale / (energy_t(1) << 65);
    terms.push_back({coeff, vars});
  }
  return Problem(n, energy_t(static_cast<int>(rng() % 11) - 5), terms);
}

// Owns a search result: energies read exactly, information pairs in order.
struct Result {
  EasySolverResult* r;
  ~Result() { vexo_easy_solver_result_destroy(r); }
  energy_t energy() const { return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_energy(r, o); }); }
  energy_t topk_energy(uint64_t i) const {
    return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_topk_energy(r, i, o); });
  }
  // Word 0 of list entry i; 0 when the entry holds no words.
  uint64_t topk_word(uint64_t i) const {
    const uint64_t* words = vexo_easy_solver_result_topk_bits(r, i);
    return words == nullptr ? 0 : words[0];
  }
  // The value of the first information pair with this key, "" for none.
  std::string info_value(const std::string& key) const {
    for (const auto& [k, v] : info())
      if (k == key) return v;
    return "";
  }
  std::vector<std::pair<std::string, std::string>> info() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r); ++i)
      out.emplace_back(vexo_easy_solver_result_info_key(r, i), vexo_easy_solver_result_info_value(r, i));
    return out;
  }
};

// Runs search(parameter array) with params as null-terminated pairs.
template <class Search>
Result run_search(Search&& search, const Params& params) {
  std::vector<vexo_key_value> kv;
  for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
  kv.push_back({nullptr, nullptr});
  return Result{search(kv.data())};
}

}  // namespace vexo::wrapper_test
