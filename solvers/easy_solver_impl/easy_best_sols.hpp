// The collection of distinct good solutions of one search: the best k
// (top-k mode) or all solutions of the best energy seen (best-energy mode).
// Entries stay in ascending energy, ties in arrival order; once an entry
// exists, the worst entry's energy is a threshold that rejects anything
// higher, even while there is room.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "vexo/solution_hash_set.hpp"

namespace vexo::easy {

template <class E>
class EasyBestSols {
 public:
  struct Entry {
    E energy;
    std::vector<uint64_t> bits;
    double tts;
  };

  EasyBestSols(uint64_t capacity, bool best_energy_mode, uint32_t words)
      : capacity_(capacity), best_energy_mode_(best_energy_mode), words_(words), seen_(words) {}

  bool active() const { return capacity_ != 0 || best_energy_mode_; }
  uint64_t capacity() const { return capacity_; }
  bool best_energy_mode() const { return best_energy_mode_; }

  void offer(const E& e, const uint64_t* bits, double tts) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threshold_ && *threshold_ < e) return;
    std::vector<uint64_t> key(bits, bits + words_);
    if (seen_.contains(key)) return;
    if (best_energy_mode_ && threshold_ && e < *threshold_) {
      entries_.clear();
      seen_.clear();
    }
    if (capacity_ != 0 && entries_.size() >= capacity_) {
      Entry& last = entries_.back();
      if (!(e < last.energy)) return;
      seen_.erase(last.bits);
      last.energy = e;
      last.bits = key;
      last.tts = tts;
    } else {
      entries_.push_back(Entry{e, key, tts});
    }
    seen_.insert(key);
    for (size_t i = entries_.size() - 1; i > 0 && entries_[i].energy < entries_[i - 1].energy; --i)
      std::swap(entries_[i], entries_[i - 1]);
    threshold_ = entries_.back().energy;
  }

  std::vector<Entry> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  const uint64_t capacity_;
  const bool best_energy_mode_;
  const uint32_t words_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  SolutionHashSet seen_;
  std::optional<E> threshold_;
};

}  // namespace vexo::easy
