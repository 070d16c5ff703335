// SharedBestCell: the best energy known to a search with a GPU side, read
// and written by the CPU threads and the GPU workers. One mutex serves both
// sides, so no reader sees half of a 128-bit value.
#pragma once

#include <mutex>

namespace vexo::exhaustive {

template <class E>
class SharedBestCell {
 public:
  explicit SharedBestCell(const E& value) : value_(value) {}

  E load() const {
    std::lock_guard<std::mutex> lock(mutex_);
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
  E value_;
};

}  // namespace vexo::exhaustive
