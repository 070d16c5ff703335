// What the Kiln wrapper tests add to the shared wrapper fixtures: the
// narrowing paths as coefficient scales, the model's words of a chosen
// assignment, owners of the wrapper and a recorder of the progress events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core_wrapper_fixture.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo::kiln_test {

using namespace vexo::wrapper_test;

// One case per narrowing path: the scale of random_problem's coefficients
// and the energy width of the engine that takes them ("0": unbounded
// integers). At most 14 terms with coefficients up to 20.5 times the scale:
// below 2^6 that is c16e32, near 2^40 c64e64 (the coefficients exceed 32
// bits), near 2^70 c128e128 (they exceed 64 bits).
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

inline uint32_t word_count(const Problem& p) { return static_cast<uint32_t>((p.n() + 63) / 64); }

inline energy_t zero_energy(const Problem& p) {
  const std::vector<uint64_t> zeros(word_count(p) + 1, 0);
  return p.eval(zeros.data());
}

// The model's words of an assignment in which problem variable i takes
// values[i]; every problem variable must be in the model, so that the
// model's variables are the problem's in the order of their ids.
inline std::vector<uint64_t> words_of(const Problem& p, const std::vector<int>& values) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < p.n(); ++i) ids.push_back(vexo_model_var(p.model(), i));
  const uint32_t first = *std::min_element(ids.begin(), ids.end());
  std::vector<uint64_t> words(word_count(p), 0);
  for (uint32_t i = 0; i < p.n(); ++i) {
    if (values.at(ids[i] - first)) words[i / 64] |= uint64_t{1} << (i % 64);
  }
  return words;
}

struct Wrapper {
  Wrapper(const ModelImpl* m, int32_t gpu) : w(vexo_kiln_wrapper_create(m, gpu)) {}
  ~Wrapper() { vexo_kiln_wrapper_destroy(w); }
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  KilnWrapper* w;
};

inline Result search(const Wrapper& w, const Params& params) {
  return run_search([&](const vexo_key_value* kv) { return vexo_kiln_wrapper_search(w.w, kv); }, params);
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
