// Row-major helpers of the gather maps.
#include "arrays/array_gather.hpp"

namespace vexo::array {

// Stride k is the product of the extents after axis k, so shape {2,3,4} gives {12,4,1}; an empty
// shape gives no strides.
std::vector<uint64_t> row_major_strides(const uint64_t* shape, uint64_t ndim) {
  std::vector<uint64_t> s(ndim, 0);
  if (ndim == 0) return s;
  s[ndim - 1] = 1;
  for (uint64_t k = ndim - 1; k-- > 0;) s[k] = s[k + 1] * shape[k + 1];
  return s;
}

// Keeps each undropped axis with its source stride, and adds row-major strides over the kept shape
// so base() can turn a kept position into a source index.
KeptAxes::KeptAxes(const std::vector<uint64_t>& shape, const std::vector<uint64_t>& strides,
                   const std::vector<bool>& dropped) {
  for (size_t m = 0; m < shape.size(); ++m) {
    if (dropped[m]) continue;
    shape_.push_back(shape[m]);
    src_strides_.push_back(strides[m]);
  }
  out_strides_ = row_major_strides(shape_.data(), shape_.size());
}

// For shape {2,3,4} and axis 1 this gives outer 2, extent 3, inner 4.
AxisSplit AxisSplit::of(const uint64_t* shape, uint64_t ndim, uint64_t axis) {
  AxisSplit s{1, shape[axis], 1};
  for (uint64_t k = 0; k < axis; ++k) s.outer *= shape[k];
  for (uint64_t k = axis + 1; k < ndim; ++k) s.inner *= shape[k];
  return s;
}

}  // namespace vexo::array
