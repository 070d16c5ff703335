// TabuList: the last `tenure` distinct flipped variables, oldest first. A
// membership byte per variable and an intrusive doubly linked list over
// flat arrays make push and the membership test O(1) with no allocation
// after construction; re-pushing a member moves it to the young end.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vexo::easy {

class TabuList {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // min(floor(n/2), floor(sqrt(n))), the root taken in double precision.
  static uint32_t tenure_for(uint32_t n) {
    const auto root = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
    return n / 2 < root ? n / 2 : root;
  }

  explicit TabuList(uint32_t n) : TabuList(n, tenure_for(n)) {}
  TabuList(uint32_t n, uint32_t tenure)
      : n_(n), tenure_(tenure), member_(tenure ? n : 0, 0), prev_(tenure ? n : 0), next_(tenure ? n : 0) {}

  void push(uint32_t v) {
    if (tenure_ == 0) return;
    if (member_[v]) unlink(v);
    if (size_ >= tenure_) {
      const uint32_t oldest = head_;
      unlink(oldest);
      member_[oldest] = 0;
    }
    member_[v] = 1;
    prev_[v] = tail_;
    next_[v] = kNone;
    (tail_ == kNone ? head_ : next_[tail_]) = v;
    tail_ = v;
    ++size_;
  }

  bool contains(uint32_t v) const { return tenure_ != 0 && member_[v] != 0; }
  uint32_t size() const { return size_; }
  uint32_t tenure() const { return tenure_; }
  uint32_t var_count() const { return n_; }

  // The members, oldest first.
  std::vector<uint32_t> order() const {
    std::vector<uint32_t> out;
    out.reserve(size_);
    for (uint32_t v = head_; v != kNone; v = next_[v]) out.push_back(v);
    return out;
  }

 private:
  void unlink(uint32_t v) {
    (prev_[v] == kNone ? head_ : next_[prev_[v]]) = next_[v];
    (next_[v] == kNone ? tail_ : prev_[next_[v]]) = prev_[v];
    --size_;
  }

  uint32_t n_;
  uint32_t tenure_;
  uint32_t size_ = 0;
  uint32_t head_ = kNone;
  uint32_t tail_ = kNone;
  std::vector<uint8_t> member_;
  std::vector<uint32_t> prev_;
  std::vector<uint32_t> next_;
};

}  // namespace vexo::easy
