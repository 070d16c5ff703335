// The process-wide pointer to the CPU solver of the running GPU search's
// CPU-search thread, through which hints reach it. Publishing, withdrawing
// and every hint through the pointer take one mutex, so a hint never
// reaches a solver that is being released.
#pragma once

#include <cstdint>
#include <mutex>

#include "solvers/vexo_kiln/power_solver_impl.hpp"

namespace vexo::kiln {

template <class C, class E>
class PublishedCpuSearch {
 public:
  using Solver = PowerSolverImpl<C, E>;

  static PublishedCpuSearch& instance() {
    static PublishedCpuSearch slot;
    return slot;
  }

  void publish(Solver* solver) {
    std::lock_guard<std::mutex> lock(mutex_);
    solver_ = solver;
  }
  void withdraw() { publish(nullptr); }

  // Hands the words to the running CPU search; false when none runs.
  bool hint(const uint64_t* words) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (solver_ == nullptr) return false;
    solver_->hint(words);
    return true;
  }

 private:
  std::mutex mutex_;
  Solver* solver_ = nullptr;
};

// Publishes a solver for the life of the scope.
template <class C, class E>
class PublishedCpuSearchScope {
 public:
  explicit PublishedCpuSearchScope(PowerSolverImpl<C, E>& solver) {
    PublishedCpuSearch<C, E>::instance().publish(&solver);
  }
  ~PublishedCpuSearchScope() { PublishedCpuSearch<C, E>::instance().withdraw(); }
  PublishedCpuSearchScope(const PublishedCpuSearchScope&) = delete;
  PublishedCpuSearchScope& operator=(const PublishedCpuSearchScope&) = delete;
};

}  // namespace vexo::kiln
