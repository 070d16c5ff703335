// Index maps and the one gather loop behind every reshaping operation: a
// new array whose element t is a deep copy of the element a map picks for
// t. Slicing, fixing axes, sub-arrays, trailing blocks and joins differ only
// in their map; KeptAxes and AxisSplit are the two row-major maps they use.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/array_impl.hpp"

namespace vexo::array {

// One source element: the array and its flat index.
struct ElemRef {
  const ArrayImpl* a;
  uint64_t i;
};

// A new array of `kind` and `shape`; element t is copied from map(t), an
// ElemRef into an array of that same kind. Runs in row-major order on the
// caller's thread.
template <class Map>
std::unique_ptr<ArrayImpl> gather(ArrayKind kind, std::vector<uint64_t> shape, Map&& map) {
  auto out = ArrayImpl::make(kind, std::move(shape));
  const uint64_t n = out->total();
  for (uint64_t t = 0; t < n; ++t) {
    const ElemRef r = map(t);
    out->copy_elem(*r.a, r.i, t);
  }
  return out;
}

// Row-major positions over the axes of a shape that are kept (the others
// dropped or fixed): base(t) is the source flat index of position t of the
// kept-axes array with every dropped axis at index 0.
class KeptAxes {
 public:
  KeptAxes(const std::vector<uint64_t>& shape, const std::vector<uint64_t>& strides, const std::vector<bool>& dropped);
  const std::vector<uint64_t>& shape() const { return shape_; }
  // Only for t below the product of shape() (so every stride is >= 1).
  uint64_t base(uint64_t t) const {
    uint64_t b = 0;
    for (size_t k = 0; k < out_strides_.size(); ++k) {
      b += (t / out_strides_[k]) * src_strides_[k];
      t %= out_strides_[k];
    }
    return b;
  }

 private:
  std::vector<uint64_t> shape_, out_strides_, src_strides_;
};

// Row-major strides of a shape (unchecked products).
std::vector<uint64_t> row_major_strides(const uint64_t* shape, uint64_t ndim);

// A shape seen as (outer, extent, inner) around one axis: the products of
// the extents before and after it.
struct AxisSplit {
  uint64_t outer, extent, inner;
  static AxisSplit of(const uint64_t* shape, uint64_t ndim, uint64_t axis);
};

// Source index of output t when [start, start + len) of the axis is kept.
inline uint64_t slice_source(const AxisSplit& s, uint64_t start, uint64_t len, uint64_t t) {
  const uint64_t block = len * s.inner;
  const uint64_t o = t / block, r = t % block;
  return (o * s.extent + start + r / s.inner) * s.inner + r % s.inner;
}

// Output t of the join of (outer, na, inner) and (outer, nb, inner) along
// the axis: which side (0 or 1) and its flat index there.
struct JoinSource {
  int side;
  uint64_t i;
};
inline JoinSource join_source(const AxisSplit& s, uint64_t na, uint64_t nb, uint64_t t) {
  const uint64_t block = (na + nb) * s.inner;
  const uint64_t o = t / block, r = t % block, k = r / s.inner, j = r % s.inner;
  if (k < na) return {0, (o * na + k) * s.inner + j};
  return {1, (o * nb + (k - na)) * s.inner + j};
}

}  // namespace vexo::array
