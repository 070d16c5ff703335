// What the Kiln wrapper tests share: problems built through the core's C
// interface with their brute-forced optimum, random problems whose
// coefficients lie near a chosen power of two, owners of the wrapper and
// its results, and a recorder of the progress events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo::kiln_test {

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
    first_ = n > 0 ? vexo_new_var_array("k", shape, 1) : 0;
    ExprImpl* e = vexo_expr_create();
    const vexo::abi_bigint k(constant);
    vexo_expr_iadd_int(e, &k);
    std::free(k.limbs);
    for (const Term& t : terms) {
      std::vector<uint32_t> ids;
      for (uint32_t v : t.vars) ids.push_back((first_ + (v & 0x7FFFFFFFu)) | (v & 0x80000000u));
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
  uint32_t n() const { return static_cast<uint32_t>(vexo_model_var_count(model_)); }
  uint32_t words() const { return (n() + 63) / 64; }
  energy_t eval(const uint64_t* words) const {
    return read_number([&](vexo_abi_bigint* o) { vexo_model_eval(model_, words, o); });
  }
  energy_t eval(const std::vector<uint64_t>& words) const { return eval(words.data()); }
  energy_t zero_energy() const { return eval(std::vector<uint64_t>(words() + 1, 0)); }
  energy_t brute_force_min() const {
    energy_t best = zero_energy();
    for (uint64_t a = 0; a < (uint64_t{1} << n()); ++a) best = std::min(best, eval(&a));
    return best;
  }
  // The model's words of an assignment of the problem's variables
  // (value i for variable i).
  std::vector<uint64_t> words_of(const std::vector<int>& values) const {
    SolImpl* s = vexo_sol_create(model_);
    for (uint32_t i = 0; i < values.size(); ++i) vexo_sol_set(s, first_ + i, values[i]);
    const std::vector<uint64_t> out(vexo_sol_bits(s), vexo_sol_bits(s) + words());
    vexo_sol_destroy(s);
    return out;
  }

 private:
  uint32_t first_ = 0;
  ModelImpl* model_;
};

// A random problem of n variables with terms up to degree 4 (some literals
// negated) and coefficients scale * (random in [-20, 20]) + random in
// [-20, 20], so that a scale of 2^70 needs more than 64 bits.
inline Problem random_problem(std::mt19937_64& rng, uint32_t n, const energy_t& scale = 1) {
  std::vector<Term> terms;
  const uint32_t count = 3 + static_cast<uint32_t>(rng() % (2 * n + 4));
  const auto small = [&] { return energy_t(static_cast<int>(rng() % 41) - 20); };
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t degree = 1 + static_cast<uint32_t>(rng() % std::min<uint32_t>(n, 4));
    std::vector<uint32_t> vars(n);
    for (uint32_t v = 0; v < n; ++v) vars[v] = v;
    std::shuffle(vars.begin(), vars.end(), rng);
    vars.resize(degree);
    for (uint32_t& v : vars)
      if (rng() % 3 == 0) v |= 0x80000000u;
    terms.push_back({scale * small() + small(), vars});
  }
  return Problem(n, scale * small(), terms);
}

// One case per narrowing path: the scale of the coefficients of a random
// problem and the energy width of the engine that takes them ("0":
// unbounded integers). Random problems have at most 34 terms with
// coefficients up to 21 times the scale: below 2^6 that is c16e32, near
// 2^40 c64e64 (the coefficients exceed 32 bits), near 2^70 c128e128 (they
// exceed 64 bits).
struct PathCase {
  const char* name;
  energy_t scale;
  const char* bits;
};
inline const PathCase kPaths[] = {
    {"coefficients below 2^6", energy_t(1), "32"},
    {"coefficients near 2^40", energy_t(1) << 40, "64"},
    {"coefficients near 2^70", energy_t(1) << 70, "128"},
    {"coefficients near 2^130", energy_t(1) << 130, "0"},
};

struct Wrapper {
  Wrapper(const ModelImpl* m, int32_t gpu) : w(vexo_kiln_wrapper_create(m, gpu)) {}
  ~Wrapper() { vexo_kiln_wrapper_destroy(w); }
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  KilnWrapper* w;
};

struct Result {
  explicit Result(EasySolverResult* r) : r(r) {}
  ~Result() { vexo_easy_solver_result_destroy(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  energy_t energy() const { return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_energy(r, o); }); }
  const uint64_t* bits() const { return vexo_easy_solver_result_bits(r); }
  uint64_t list_count() const { return vexo_easy_solver_result_topk_count(r); }
  energy_t list_energy(uint64_t i) const {
    return read_number([&](vexo_abi_bigint* o) { vexo_easy_solver_result_topk_energy(r, i, o); });
  }
  const uint64_t* list_bits(uint64_t i) const { return vexo_easy_solver_result_topk_bits(r, i); }
  // The value of an information pair, "" when absent.
  std::string info(const std::string& key) const {
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r); ++i) {
      if (key == vexo_easy_solver_result_info_key(r, i)) return vexo_easy_solver_result_info_value(r, i);
    }
    return "";
  }

  EasySolverResult* r;
};

using Params = std::vector<std::pair<std::string, std::string>>;

inline EasySolverResult* search(const Wrapper& w, const Params& params) {
  std::vector<vexo_key_value> kv;
  for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
  kv.push_back({nullptr, nullptr});
  return vexo_kiln_wrapper_search(w.w, kv.data());
}

// The events a wrapper's callback received: code, energy and words of each
// solution (the solutions are freed at once). At event 0 it answers
// start_answer, at event 2 tick_answer.
class EventRecorder {
 public:
  struct Event {
    int32_t code;
    energy_t energy;
    std::vector<uint64_t> words;
  };

  double start_answer = -1.0;
  double tick_answer = -1.0;

  void attach(const Wrapper& w) { vexo_kiln_wrapper_set_callback(w.w, &EventRecorder::entry, this); }

  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  static double entry(void* context, SolImpl* sol, int32_t event) {
    auto* self = static_cast<EventRecorder*>(context);
    Event e{event, read_number([&](vexo_abi_bigint* o) { vexo_sol_energy(sol, o); }), {}};
    const uint64_t n = vexo_sol_var_count(sol);
    if (n > 0) e.words.assign(vexo_sol_bits(sol), vexo_sol_bits(sol) + (n + 63) / 64);
    vexo_sol_destroy(sol);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->events_.push_back(std::move(e));
    return event == 0 ? self->start_answer : event == 2 ? self->tick_answer : -1.0;
  }

  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace vexo::kiln_test
