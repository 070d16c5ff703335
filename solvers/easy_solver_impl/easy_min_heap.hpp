// EasyMinHeap: an indexed binary min-heap of (key, variable) entries ordered
// by key, then by variable index. pos_[v] is v's slot in items_ or kAbsent,
// so insert and erase of any variable take O(log n); entries move through a
// hole instead of pairwise swaps, which ends in the same arrangement.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vexo/int_traits.hpp"
#include "vexo/thread_rng.hpp"
#include "vexo/throw_message_impl.hpp"

namespace vexo::easy {

template <class K>
class EasyMinHeap {
 public:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  struct Entry {
    K key;
    uint32_t var;
  };

  explicit EasyMinHeap(uint32_t var_count = 0) : pos_(var_count, kAbsent) {}

  void insert(uint32_t var, K key) {
    if (pos_[var] != kAbsent) throw std::runtime_error(throw_message_impl("EasyMinHeap: Insert variable already in heap"));
    items_.push_back(Entry{std::move(key), var});
    pos_[var] = static_cast<uint32_t>(items_.size() - 1);
    sift_up(static_cast<uint32_t>(items_.size() - 1));
  }

  void erase(uint32_t var) {
    const uint32_t hole = pos_[var];
    if (hole == kAbsent) throw std::runtime_error(throw_message_impl("EasyMinHeap: Erase variable not in heap"));
    pos_[var] = kAbsent;
    const uint32_t last = static_cast<uint32_t>(items_.size() - 1);
    if (hole != last) {
      items_[hole] = std::move(items_[last]);
      pos_[items_[hole].var] = hole;
      items_.pop_back();
      sift_down(sift_up(hole));
    } else {
      items_.pop_back();
    }
  }

  uint32_t first() const { return items_.front().var; }
  uint32_t pop_first() {
    const uint32_t var = items_.front().var;
    erase(var);
    return var;
  }
  uint32_t select_at_random() const { return items_[random_below(static_cast<uint32_t>(items_.size()))].var; }

  // Empties the heap; every slot returns to kAbsent.
  void clear() {
    for (const Entry& e : items_) pos_[e.var] = kAbsent;
    items_.clear();
  }

  uint32_t size() const { return static_cast<uint32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  bool contains(uint32_t var) const { return pos_[var] != kAbsent; }
  const std::vector<Entry>& items() const { return items_; }
  const std::vector<uint32_t>& positions() const { return pos_; }

  static bool before(const Entry& a, const Entry& b) { return key_pair_less(a.key, a.var, b.key, b.var); }

 private:
  // Returns the slot where the entry came to rest.
  uint32_t sift_up(uint32_t i) {
    if (i == 0 || !before(items_[i], items_[(i - 1) / 2])) return i;
    Entry moving = std::move(items_[i]);
    do {
      const uint32_t parent = (i - 1) / 2;
      items_[i] = std::move(items_[parent]);
      pos_[items_[i].var] = i;
      i = parent;
    } while (i > 0 && before(moving, items_[(i - 1) / 2]));
    pos_[moving.var] = i;
    items_[i] = std::move(moving);
    return i;
  }

  void sift_down(uint32_t i) {
    const uint32_t n = static_cast<uint32_t>(items_.size());
    // Of two children the one that comes first; the sum keeps it branch-free.
    auto better_child = [&](uint32_t c) { return c + static_cast<uint32_t>(c + 1 < n && before(items_[c + 1], items_[c])); };
    uint32_t child = 2 * i + 1;
    if (child >= n) return;
    child = better_child(child);
    if (!before(items_[child], items_[i])) return;
    Entry moving = std::move(items_[i]);
    do {
      items_[i] = std::move(items_[child]);
      pos_[items_[i].var] = i;
      i = child;
      child = 2 * i + 1;
      if (child >= n) break;
      child = better_child(child);
    } while (before(items_[child], moving));
    pos_[moving.var] = i;
    items_[i] = std::move(moving);
  }

  std::vector<Entry> items_;
  std::vector<uint32_t> pos_;
};

}  // namespace vexo::easy
