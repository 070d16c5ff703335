// A per-element source buffer read as it stood before the call. An element
// loop reads source i and writes destination i on whichever thread owns i;
// a source that shares items with what the loop writes at another index
// would see earlier writes in index order and race with them on workers.
// StableBuffer then takes a private copy before the loop: of the values
// when the buffer's bytes overlap the output slots, of the expressions it
// names when they are destinations changed in place (found by hashing the
// destination pointers).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/parallel.hpp"

namespace vexo::array {

// What a loop writes: output slots, bytes [begin, end). Output i is written
// only after source i was read, so a source whose items are `pair` bytes
// wide and that starts at `begin` is read at the same index it is written;
// pair 0 when outputs do not pair with sources.
struct WrittenSlots {
  uintptr_t begin, end;
  size_t pair;
};

template <class T>
WrittenSlots written_slots(T* out, uint64_t n, bool paired = true) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(out);
  return {b, b + n * sizeof(T), paired ? sizeof(T) : 0};
}

// Or the expressions of a destination list, changed in place (the list
// names n distinct expressions).
struct ChangedExprs {
  ExprImpl* const* dst;
  uint64_t n;
};

// Indices j at which src[j] is one of dst[0 .. n) other than dst[j].
std::vector<uint64_t> named_elsewhere(const ExprImpl* const* src, ExprImpl* const* dst, uint64_t n);

template <class P>
class StableBuffer {
 public:
  StableBuffer(const P* p, uint64_t n, const WrittenSlots& w) : p_(p) {
    const uintptr_t b = reinterpret_cast<uintptr_t>(p), e = b + n * sizeof(P);
    const bool overlap = b < w.end && w.begin < e;
    const bool same_index = b == w.begin && w.pair == sizeof(P);
    if (overlap && !same_index) copy_.assign(p, p + n);
  }

  // Only lists of expressions can name a destination; any other buffer is
  // read in place.
  StableBuffer(const P* p, uint64_t n, const ChangedExprs& w) : p_(p) {
    if constexpr (std::is_convertible_v<P, const ExprImpl*>) {
      // The destination list itself: index i reads only its own element,
      // which the element operations read before they change it.
      if (n < 2 || static_cast<const void*>(p) == static_cast<const void*>(w.dst)) return;
      const std::vector<uint64_t> at = named_elsewhere(p, w.dst, n);
      if (at.empty()) return;
      copy_.assign(p, p + n);
      before_.resize(at.size());
      par_for(at.size(), [&](uint64_t k) { before_[k] = *p[at[k]]; });
      for (uint64_t k = 0; k < at.size(); ++k) copy_[at[k]] = &before_[k];
    }
  }

  // Moves keep both vectors' storage, so data() stays valid in a moved-to
  // buffer.
  const P* data() const { return copy_.empty() ? p_ : copy_.data(); }

 private:
  const P* p_;
  std::vector<P> copy_;
  // Copies of the destination expressions that copy_ points to.
  std::vector<ExprImpl> before_;
};

}  // namespace vexo::array
