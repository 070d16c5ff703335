// VisitedSet: the hashes of the local minima one worker thread has met, at
// most `capacity` of them, the oldest leaving first when a new one comes.
// A flat open-addressed table (linear probing, deletion by backward shift)
// and a ring of the hashes in arrival order keep it at 24 bytes per hash
// when full, with no allocation per insert; both grow on demand, so a
// thread that meets few minima stays small.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/solution_hash_set.hpp"

namespace vexo::kiln {

class VisitedSet {
 public:
  static constexpr uint64_t kDefaultCapacity = 1000000;

  explicit VisitedSet(uint64_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The calling thread's set, made on its first use.
  static VisitedSet& thread_instance() {
    static thread_local VisitedSet set;
    return set;
  }

  // True when the hash of the words was not yet in the set.
  bool insert(const uint64_t* words, uint32_t count) { return insert_hash(vexo::fnv1a_words(words, count)); }

  bool insert_hash(uint64_t h) {
    if (contains_hash(h)) return false;
    if (capacity_ == 0) return true;
    if (size_ == capacity_) {
      erase_hash(ring_[ring_head_]);
      ring_[ring_head_] = h;
      ring_head_ = (ring_head_ + 1) % capacity_;
    } else {
      ring_.push_back(h);
    }
    add_hash(h);
    return true;
  }

  bool contains_hash(uint64_t h) const {
    if (h == kEmpty) return has_empty_value_;
    if (slots_.empty()) return false;
    for (uint64_t i = home(h);; i = (i + 1) & mask_) {
      if (slots_[i] == h) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  void clear() {
    slots_.clear();
    ring_.clear();
    ring_head_ = 0;
    size_ = 0;
    has_empty_value_ = false;
    mask_ = 0;
  }

  uint64_t size() const { return size_; }
  uint64_t capacity() const { return capacity_; }

 private:
  // The slot value that marks a free slot; the hash equal to it is kept
  // in a flag instead.
  static constexpr uint64_t kEmpty = 0;

  // FNV-1a's low bits are its weakest; fold the high half in.
  uint64_t home(uint64_t h) const { return (h ^ (h >> 29) ^ (h >> 47)) & mask_; }

  void add_hash(uint64_t h) {
    ++size_;
    if (h == kEmpty) {
      has_empty_value_ = true;
      return;
    }
    // Load at most one half.
    if (2 * size_ > slots_.size()) grow();
    place(h);
  }

  void place(uint64_t h) {
    uint64_t i = home(h);
    while (slots_[i] != kEmpty) i = (i + 1) & mask_;
    slots_[i] = h;
  }

  void grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    const uint64_t size = old.empty() ? 1024 : 2 * old.size();
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
    for (uint64_t h : old) {
      if (h != kEmpty) place(h);
    }
  }

  void erase_hash(uint64_t h) {
    --size_;
    if (h == kEmpty) {
      has_empty_value_ = false;
      return;
    }
    uint64_t i = home(h);
    while (slots_[i] != h) i = (i + 1) & mask_;
    // Backward shift: pull later members of the probe run into the hole
    // when their home slot does not lie cyclically between hole and them.
    uint64_t hole = i;
    for (uint64_t j = (hole + 1) & mask_; slots_[j] != kEmpty; j = (j + 1) & mask_) {
      const uint64_t k = home(slots_[j]);
      const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
      if (!stays) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = kEmpty;
  }

  uint64_t capacity_;
  std::vector<uint64_t> slots_;
  uint64_t mask_ = 0;
  std::vector<uint64_t> ring_;  // arrival order; ring_head_ is the oldest once full
  uint64_t ring_head_ = 0;
  uint64_t size_ = 0;
  bool has_empty_value_ = false;
};

}  // namespace vexo::kiln
