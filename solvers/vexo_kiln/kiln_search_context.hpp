// KilnSearchContext: what one CPU search (or the CPU-search thread of a GPU
// search) shares with its workers: the parameters read from the caller, the
// search's tracker and clock origin, the current pass's end, and what a
// failing thread leaves behind (an abort flag that every stop test reads and
// the first exception, raised again on the searching thread after the
// join). The CPU-search thread also sees a flag that the GPU search sets
// once its host loops have ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/power_best_sols.hpp"
#include "vexo/search_failure.hpp"

namespace vexo::kiln {

template <class E>
struct KilnSearchContext : vexo::SearchFailure {
  KilnSearchContext() {
    const unsigned hw = std::thread::hardware_concurrency();
    thread_count = hw > 4 ? hw : 4;
  }

  double time_limit = 10.0;  // seconds, 0 = none
  uint64_t thread_count = 4;
  E target{0};
  bool has_target = false;
  double base_time = 0.1;
  uint64_t list_capacity = 0;  // 0 = no list; PowerBestSols::kNoLimit = no limit
  bool best_energy_mode = false;
  bool enable_default_callback = false;

  std::shared_ptr<BestSolTracker<E>> tracker;
  double start = 0.0;
  double deadline = 0.0;  // end of the current pass; written between passes
  // Set by the GPU search when its host loops have ended; honoured only
  // without a time limit, which would otherwise never end the thread.
  const std::atomic<bool>* host_done = nullptr;

  bool target_reached() const { return has_target && !(target < tracker->energy_snapshot()); }
  bool host_ended() const { return time_limit == 0 && host_done != nullptr && host_done->load(); }
  bool time_limit_passed(double now) const { return time_limit != 0 && now > start + time_limit; }
};

}  // namespace vexo::kiln
