// PowerBestSols: the solution list of a CPU search, in ascending energy
// (equal energies in arrival order), either the best `capacity` distinct
// solutions (top-k) or all distinct solutions of the best energy seen
// (best-energy mode). Solutions count as distinct by the FNV-1a hash of
// their words, so of two solutions with equal hashes only the first enters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexo/solution_hash_set.hpp"

namespace vexo::kiln {

template <class E>
class PowerBestSols {
 public:
  static constexpr uint64_t kNoLimit = ~uint64_t{0};

  struct Entry {
    E energy;
    std::vector<uint64_t> bits;
    double tts;
  };

  // A capacity beyond the largest vector fails as reserving it would; room
  // is reserved only up to a few thousand entries, the rest on demand.
  PowerBestSols(uint64_t capacity, uint32_t words, bool best_energy_mode)
      : capacity_(capacity), words_(words), best_energy_mode_(best_energy_mode) {
    if (capacity_ != kNoLimit) {
      if (capacity_ > entries_.max_size()) throw std::length_error("vector::reserve");
      entries_.reserve(std::min<uint64_t>(capacity_, 4096));
    }
  }

  PowerBestSols(const PowerBestSols&) = delete;
  PowerBestSols& operator=(const PowerBestSols&) = delete;

  void insert(const E& e, const uint64_t* bits, double tts) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool limited = capacity_ != kNoLimit;
    if (best_energy_mode_ && !entries_.empty()) {
      if (entries_.front().energy < e) return;
      if (e < entries_.front().energy) {
        entries_.clear();
        hashes_.clear();
      }
    }
    if (!best_energy_mode_ && limited && entries_.size() >= capacity_ && !(e < entries_.back().energy)) return;
    const uint64_t h = vexo::fnv1a_words(bits, words_);
    if (hashes_.count(h) != 0) return;
    if (limited && entries_.size() >= capacity_) {
      if (entries_.empty()) return;  // capacity 0 keeps nothing
      hashes_.erase(vexo::fnv1a_words(entries_.back().bits.data(), words_));
      entries_.pop_back();
    }
    entries_.push_back(Entry{e, std::vector<uint64_t>(bits, bits + words_), tts});
    hashes_.insert(h);
    for (size_t i = entries_.size() - 1; i > 0 && entries_[i].energy < entries_[i - 1].energy; --i) {
      std::swap(entries_[i], entries_[i - 1]);
    }
  }

  uint64_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

  // Calls fn with entry i under the list's mutex; an index at or past the
  // count raises std::out_of_range.
  template <class Fn>
  void read(uint64_t i, Fn&& fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (i >= entries_.size()) {
      throw std::out_of_range("PowerBestSols: index " + std::to_string(i) + " >= size " +
                              std::to_string(entries_.size()));
    }
    fn(entries_[i]);
  }

  std::vector<Entry> entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

  uint32_t words() const { return words_; }
  uint64_t capacity() const { return capacity_; }
  bool best_energy_mode() const { return best_energy_mode_; }

 private:
  const uint64_t capacity_;
  const uint32_t words_;
  const bool best_energy_mode_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::unordered_set<uint64_t> hashes_;
};

}  // namespace vexo::kiln
