// OnceTable, a plug-in function table filled once per process: an acquire
// flag test on the fast path, a mutex for the first callers, and a table
// built aside and stored only when complete, so a failed attempt leaves
// nothing behind and the next caller starts again.
#pragma once

#include <atomic>
#include <mutex>

namespace vexo {

// Meant as a function-local static; the constexpr constructor makes it
// constant-initialised, so no first-use guard runs before get().
template <class Table>
class OnceTable {
 public:
  constexpr OnceTable() = default;
  OnceTable(const OnceTable&) = delete;
  OnceTable& operator=(const OnceTable&) = delete;

  // The filled table, valid for the process. fill() returns a complete
  // table or throws; its exception reaches the caller and the table stays
  // unfilled.
  template <class Fill>
  const Table& get(Fill&& fill) {
    if (filled_.load(std::memory_order_acquire)) return table_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!filled_.load(std::memory_order_relaxed)) {
      table_ = fill();
      filled_.store(true, std::memory_order_release);
    }
    return table_;
  }

 private:
  Table table_{};
  std::atomic<bool> filled_{false};
  std::mutex mutex_;
};

}  // namespace vexo
