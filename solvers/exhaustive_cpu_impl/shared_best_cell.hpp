// SharedBestCell: the best energy known to a search with a GPU side, read
// and written by the CPU threads and the GPU workers. One mutex serves both
// sides, so no reader sees half of a 128-bit value. A cell may follow an
// outer cell of a wider search (the unbounded build's, which its own CPU
// threads lower): every read then first takes the outer value, narrowed.
#pragma once

#include <mutex>

namespace vexo::exhaustive {

template <class E>
class SharedBestCell {
 public:
  // Reads the outer cell at `source` as this cell's E; it must not read or
  // write this cell.
  using Pull = E (*)(const void* source);

  explicit SharedBestCell(const E& value) : value_(value) {}

  // From now on every load first lowers the cell to pull(source).
  void follow(Pull pull, const void* source) {
    std::lock_guard<std::mutex> lock(mutex_);
    pull_ = pull;
    source_ = source;
  }

  E load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pull_ != nullptr) {
      const E outer = pull_(source_);
      if (outer < value_) value_ = outer;
    }
    return value_;
  }
  void store(const E& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
  }
  // Takes value when it is lower than the cell's.
  void lower_to(const E& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value < value_) value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  mutable E value_;
  Pull pull_ = nullptr;
  const void* source_ = nullptr;
};

}  // namespace vexo::exhaustive
