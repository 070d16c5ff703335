// The literal list of a monomial during simplification: a growable
// contiguous array with four literals inline. Moving it copies 24 bytes and
// never touches the heap, which keeps the sort of millions of records (and
// the gathering moves) cheap; longer lists live in a heap block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vexo {

class LiteralList {
 public:
  LiteralList() noexcept : size_(0), cap_(kInline) {}
  LiteralList(const LiteralList& other) : LiteralList() { assign(other.begin(), other.end()); }
  LiteralList& operator=(const LiteralList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  // Takes the source's storage; the source is left empty.
  LiteralList(LiteralList&& other) noexcept { steal(other); }
  LiteralList& operator=(LiteralList&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~LiteralList() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t* data() { return on_heap() ? heap_ : inline_; }
  const uint32_t* data() const { return on_heap() ? heap_ : inline_; }
  uint32_t* begin() { return data(); }
  uint32_t* end() { return data() + size_; }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + size_; }
  uint32_t& operator[](size_t i) { return data()[i]; }
  uint32_t operator[](size_t i) const { return data()[i]; }

  void push_back(uint32_t literal) {
    if (size_ == cap_) grow(size_t{cap_} * 2);
    data()[size_++] = literal;
  }
  template <class It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n > cap_) grow(n);
    std::copy(first, last, data());
    size_ = static_cast<uint32_t>(n);
  }
  // Shrinks to the first n literals (n <= size()); the storage stays.
  void truncate(size_t n) { size_ = static_cast<uint32_t>(n); }
  void clear() { size_ = 0; }
  // Both lists own nothing that points into themselves, so swapping their
  // bytes swaps their contents.
  void swap(LiteralList& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
    uint32_t tmp[kInline];
    std::memcpy(tmp, inline_, sizeof tmp);
    std::memcpy(inline_, other.inline_, sizeof tmp);
    std::memcpy(other.inline_, tmp, sizeof tmp);
  }

  friend bool operator==(const LiteralList& a, const LiteralList& b) {
    if (a.size_ != b.size_) return false;
    const uint32_t* pa = a.data();
    const uint32_t* pb = b.data();
    for (uint32_t i = 0; i < a.size_; ++i) {
      if (pa[i] != pb[i]) return false;
    }
    return true;
  }
  friend bool operator!=(const LiteralList& a, const LiteralList& b) { return !(a == b); }

 private:
  static constexpr uint32_t kInline = 4;

  bool on_heap() const { return cap_ > kInline; }
  void release() noexcept {
    if (on_heap()) delete[] heap_;
  }
  void steal(LiteralList& other) noexcept {
    size_ = other.size_;
    cap_ = other.cap_;
    if (other.on_heap()) {
      heap_ = other.heap_;
    } else {
      std::memcpy(inline_, other.inline_, sizeof inline_);
    }
    other.size_ = 0;
    other.cap_ = kInline;
  }
  void grow(size_t room) {
    auto* block = new uint32_t[room];
    std::copy(begin(), end(), block);
    release();
    heap_ = block;
    cap_ = static_cast<uint32_t>(room);
  }

  uint32_t size_;
  uint32_t cap_;
  union {
    uint32_t inline_[kInline];
    uint32_t* heap_;
  };
  static_assert(sizeof(uint32_t*) <= sizeof(uint32_t) * kInline, "swap copies the union as inline_");
};

}  // namespace vexo
