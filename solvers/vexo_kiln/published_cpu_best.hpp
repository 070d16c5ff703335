// The process-wide slot of the running GPU search's CPU best: the tracker
// that the search's CPU-search thread and its host loops share. A GPU
// search with its CPU search on publishes its tracker for its duration
// (PublishedCpuBestScope); readers take a shared reference under the slot's
// mutex, so the tracker lives as long as any of them holds it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"

namespace vexo::kiln {

template <class E>
class PublishedCpuBest {
 public:
  static PublishedCpuBest& instance() {
    static PublishedCpuBest slot;
    return slot;
  }

  void publish(std::shared_ptr<BestSolTracker<E>> tracker) {
    std::lock_guard<std::mutex> lock(mutex_);
    tracker_ = std::move(tracker);
  }
  void clear() { publish(nullptr); }
  std::shared_ptr<BestSolTracker<E>> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tracker_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<BestSolTracker<E>> tracker_;
};

template <class E>
class PublishedCpuBestScope {
 public:
  explicit PublishedCpuBestScope(std::shared_ptr<BestSolTracker<E>> tracker) {
    PublishedCpuBest<E>::instance().publish(std::move(tracker));
  }
  ~PublishedCpuBestScope() { PublishedCpuBest<E>::instance().clear(); }
  PublishedCpuBestScope(const PublishedCpuBestScope&) = delete;
  PublishedCpuBestScope& operator=(const PublishedCpuBestScope&) = delete;
};

}  // namespace vexo::kiln
