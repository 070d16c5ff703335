// What a failing search thread leaves behind for the others: an abort flag
// that every stop test reads, and the first exception, raised again on the
// searching thread once every thread is joined.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace vexo {

struct SearchFailure {
  std::atomic<bool> abort{false};
  std::mutex error_mutex;
  std::exception_ptr error;

  // Keeps the first failure of any thread and stops every other one.
  void fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::move(e);
    }
    abort.store(true, std::memory_order_relaxed);
  }

  void rethrow_if_failed() {
    std::exception_ptr e;
    {
      std::lock_guard<std::mutex> lock(error_mutex);
      e = error;
    }
    if (e) std::rethrow_exception(e);
  }
};

}  // namespace vexo
