// CpuHint: the hint a CPU solver holds for its workers, a copy of the
// caller's solution words with a pending flag, both under the hint mutex.
// A newer hint replaces one no worker has taken; a worker takes it once.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace vexo::kiln {

class CpuHint {
 public:
  void give(const uint64_t* words, uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    words_.assign(words, words + count);
    pending_ = true;
  }

  // Moves a pending hint into `out` and clears it; false when none waits.
  bool take(std::vector<uint64_t>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) return false;
    out = std::move(words_);
    words_.clear();
    pending_ = false;
    return true;
  }

  bool pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<uint64_t> words_;
  bool pending_ = false;
};

}  // namespace vexo::kiln
