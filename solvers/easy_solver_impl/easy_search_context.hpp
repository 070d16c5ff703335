// The state of one search shared by its threads: the parameters read from
// the caller, the global and pass holders, the collection, the clock
// origin, the flip total and the print state. It also carries what a
// failing thread leaves behind: an abort flag that every stop test reads
// and the first exception, raised again on the caller after the join.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "solvers/easy_solver_impl/easy_best_sols.hpp"
#include "vexo/best_sol_holder.hpp"
#include "vexo/search_failure.hpp"

namespace vexo::easy {

template <class E>
struct EasySearchContext : SearchFailure {
  double time_limit = 10.0;
  std::optional<E> target;
  double base_time = 0.1;
  bool enable_default_callback = false;

  std::shared_ptr<BestSolHolder<E>> global;
  std::shared_ptr<BestSolHolder<E>> pass;
  std::shared_ptr<EasyBestSols<E>> collection;

  double start = 0.0;
  double pass_end = 0.0;

  std::mutex flip_mutex;
  uint64_t flip_total = 0;

  std::mutex print_mutex;
  std::optional<E> last_printed;

  // Set once the global best is at or below the target; the global holder
  // only ever falls, so a set flag never becomes false again.
  std::atomic<bool> target_met{false};

  void note_global(const E& e) {
    if (target && !(*target < e)) target_met.store(true, std::memory_order_relaxed);
  }
};

}  // namespace vexo::easy
