// The CPU-search thread of a GPU search: run_cpu_helper searches with a
// CPU solver of its own over the caller's tables, shares the GPU search's
// tracker and is published for hints while it runs. Its limits arrive as
// numbers. CpuSearchThread starts it, keeps its failure instead of letting
// it end the process, and on finish() tells it that the host loops have
// ended, joins it and raises the failure on the joining thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/power_solver_impl.hpp"
#include "solvers/vexo_kiln/published_cpu_search.hpp"

namespace vexo::kiln {

// The caller's tables, as the GPU solver received them; they outlive the
// GPU search.
template <class C, class E>
struct ModelTables {
  uint32_t var_count = 0;
  uint32_t degree_count = 0;
  const E* constant = nullptr;
  const uint32_t* term_counts = nullptr;
  const uint32_t* const* literals = nullptr;
  const C* const* coeffs = nullptr;
};

// What the CPU-search thread takes from the GPU search's options.
template <class E>
struct CpuHelperOptions {
  // 0 or less = none, as for the kernels: the thread then ends with the
  // host loops (or at the target).
  double time_limit = 10.0;
  bool has_target = false;
  E target{0};
  uint32_t cpu_thread_count = 0;  // 0 = the hardware's thread count
};

template <class C, class E>
void run_cpu_helper(const ModelTables<C, E>& tables, const CpuHelperOptions<E>& options,
                    std::shared_ptr<BestSolTracker<E>> tracker, const std::atomic<bool>* host_done) {
  PowerSolverImpl<C, E> solver(nullptr, tables.var_count, tables.degree_count, tables.constant, tables.term_counts,
                               tables.literals, tables.coeffs);
  PublishedCpuSearchScope<C, E> published(solver);
  typename PowerSolverImpl<C, E>::SearchContext c;
  c.time_limit = cpu_time_limit(options.time_limit);
  c.has_target = options.has_target;
  c.target = options.target;
  if (options.cpu_thread_count != 0) {
    c.thread_count = options.cpu_thread_count;
  } else {
    const unsigned hw = std::thread::hardware_concurrency();
    c.thread_count = hw != 0 ? hw : 1;
  }
  c.start = vexo::time().second;
  c.tracker = std::move(tracker);
  c.host_done = host_done;
  solver.run_periods(c, nullptr, -1.0);
}

template <class C, class E>
class CpuSearchThread {
 public:
  // Starts the thread; a failed start throws here, on the caller.
  CpuSearchThread(const ModelTables<C, E>& tables, const CpuHelperOptions<E>& options,
                  std::shared_ptr<BestSolTracker<E>> tracker)
      : thread_([this, tables, options, tracker = std::move(tracker)]() mutable {
          try {
            run_cpu_helper<C, E>(tables, options, std::move(tracker), &host_done_);
          } catch (...) {
            error_ = std::current_exception();
            failed_.store(true);
          }
        }) {}

  // Joins without raising when finish() was not called (the GPU search is
  // failing already).
  ~CpuSearchThread() {
    if (thread_.joinable()) {
      host_done_.store(true);
      thread_.join();
    }
  }

  CpuSearchThread(const CpuSearchThread&) = delete;
  CpuSearchThread& operator=(const CpuSearchThread&) = delete;

  // True once the thread has failed; the GPU search then stops.
  bool failed() const { return failed_.load(); }

  // The host loops have ended: join, then raise the thread's failure.
  void finish() {
    host_done_.store(true);
    thread_.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::atomic<bool> host_done_{false};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace vexo::kiln
