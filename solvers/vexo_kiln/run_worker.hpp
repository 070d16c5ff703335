// run_worker: the body of one CPU worker of a pass. Its cycle is a random
// kick, greedy descent, a walk to a pending hint (taken once) or to the
// pass start, kick and descent, a tabu walk of P steps, descent, kick and
// descent, until the stop test holds at the top of a cycle. Walk lengths
// are spaced geometrically over the workers, from 100 to about n/2; the
// kick size grows while the pass start stands still and with the number
// of known minima met in a row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "solvers/easy_solver_impl/easy_search_thread.hpp"
#include "solvers/vexo_kiln/cpu_hint.hpp"
#include "solvers/vexo_kiln/flat_sol_delta.hpp"

namespace vexo::kiln {

// Walk length of worker j among t: at least 100, and max(n/2, 100) for a
// lone worker.
inline uint64_t kiln_walk_length(uint32_t n, uint64_t j, uint64_t t) {
  const uint64_t walk = easy::walk_length(n, j, t);
  return walk < 100 ? 100 : walk;
}

// Next kick base: back to 1 when the pass start moved, otherwise one more,
// wrapping from floor(P/2) - 1 to 1.
inline uint64_t next_kick_base(uint64_t m, uint64_t walk, bool pass_changed) {
  return easy::next_kick_size(m, walk, pass_changed, 0);
}

template <class C, class E>
void run_worker(const DeltaModel<C, E>& model, CpuHint& hint, KilnSearchContext<E>& ctx, uint64_t j,
                std::shared_ptr<BestSolTracker<E>> pass_start, PowerBestSols<E>* list, const void* owner) {
  const uint32_t n = model.var_count_;
  // Nothing to flip: the tracker keeps the all-zero assignment.
  if (n == 0) return;
  VisitedSet& visited = VisitedSet::thread_instance();
  visited.clear();
  const uint64_t walk = kiln_walk_length(n, j, ctx.thread_count);
  const BestSolTracker<E>& pass = *pass_start;
  FlatSolDelta<C, E> s(model, ctx, pass_start, list, owner, visited);
  if (j % 2 == 1) s.set_all_ones();
  E remembered = pass.energy_snapshot();
  uint64_t m = 1;
  std::vector<uint64_t> target;
  while (!s.stop()) {
    const uint64_t k = FlatSolDelta<C, E>::kick_size(m, s.revisits(), n);
    s.kick(k);
    s.greedy();
    if (!hint.take(target)) target = pass.bits();
    s.move_to_bitarray(target);
    s.kick(k);
    s.greedy();
    for (uint64_t step = 0; step < walk; ++step) {
      if (s.stop()) break;
      s.tabu_step();
    }
    s.greedy();
    s.kick(k);
    s.greedy();
    const E e = pass.energy_snapshot();
    m = next_kick_base(m, walk, !(e == remembered));
    remembered = e;
  }
}

}  // namespace vexo::kiln
