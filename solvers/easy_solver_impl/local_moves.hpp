// The moves both local searches make with a flip state (SolDeltaImpl): a
// random kick, greedy descent (root, random or a coin per step between the
// two, drawn once per descent) and the walk to a target assignment that
// always flips the remaining differing variable of smallest exact delta. Each
// tests `stop` before every flip and calls `after` once the flip is done;
// the searches differ only in those two and in what they do afterwards.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "solvers/easy_solver_impl/gain_heap.hpp"
#include "vexo/thread_rng.hpp"

namespace vexo::easy {

template <class State, class Stop, class After>
void random_kick(State& s, uint64_t k, Stop&& stop, After&& after) {
  for (uint64_t i = 0; i < k; ++i) {
    if (stop()) return;
    s.flip_with_updated_vars(random_below(s.var_count()), false);
    after();
  }
}

template <class State, class Stop, class After>
void greedy_descent(State& s, Stop&& stop, After&& after) {
  const uint32_t mode = random_below(3);
  const auto& improving = s.improving();
  while (!improving.empty()) {
    if (stop()) return;
    uint32_t v;
    if (mode == 0)
      v = improving.first();
    else if (mode == 1)
      v = improving.select_at_random();
    else
      v = random_below(2) == 0 ? improving.first() : improving.select_at_random();
    s.flip_with_updated_vars(v, false);
    after();
  }
}

// Walks to `target` as given at the start of the walk.
template <class State, class Stop, class After>
void move_to(State& s, const std::vector<uint64_t>& target, Stop&& stop, After&& after) {
  const uint32_t n = s.var_count();
  GainHeap<std::decay_t<decltype(s.energy())>> heap(n);
  const auto& bits = s.bits();
  for (uint32_t l = 0; l < n; ++l) {
    if (stop()) return;
    if (((bits[l >> 6] ^ target[l >> 6]) >> (l & 63)) & 1) heap.insert(l, s.energy(), s.delta(l));
  }
  while (!heap.empty()) {
    if (stop()) return;
    const uint32_t v = heap.pop_first();
    const std::vector<uint32_t> changed = s.flip_with_updated_vars(v, true);
    after();
    for (uint32_t w : changed) {
      if (!heap.contains(w)) continue;
      heap.erase(w);
      heap.insert(w, s.energy(), s.delta(w));
    }
  }
}

}  // namespace vexo::easy
