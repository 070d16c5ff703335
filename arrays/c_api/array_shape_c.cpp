// C entry points that reshape arrays (slices, fixed axes, rows, trailing
// blocks, joins) and their flat buffer forms.
#include "arrays/array_reshape.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;

VEXO_API void vexo_array_clone(ExprImpl* const* src, ExprImpl** dst, uint64_t n) { va::flat_clone(src, dst, n); }

VEXO_API void vexo_array_concat(const void* a, const void* b, int code, const uint64_t* shape_a,
                                const uint64_t* shape_b, uint64_t ndim, int axis, void* out, int deep) {
  va::flat_concat(a, b, code, shape_a, shape_b, ndim, axis, out, deep);
}

VEXO_API void vexo_array_slice(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis,
                               uint64_t start, uint64_t end, void* out, int deep) {
  va::flat_slice(src, code, shape, ndim, axis, start, end, out, deep);
}

// Handle forms release the new array's unique_ptr, so the caller owns it and frees it with
// vexo_ary_destroy. The unshown argument checks happen in the va:: functions, not here.
VEXO_API ArrayImpl* vexo_ary_slice(const ArrayImpl* a, int axis, uint64_t start, uint64_t end) {
  return va::slice(*a, axis, start, end).release();
}

// axes and indices are read as two lists of count entries each.
VEXO_API ArrayImpl* vexo_ary_slice_axes(const ArrayImpl* a, const uint64_t* axes, const uint64_t* indices,
                                        uint64_t count) {
  return va::slice_axes(*a, axes, indices, count).release();
}

VEXO_API ArrayImpl* vexo_ary_subarray(const ArrayImpl* a, uint64_t i) { return va::subarray(*a, i).release(); }

VEXO_API ArrayImpl* vexo_ary_clone_subview(const ArrayImpl* a, uint64_t offset, uint64_t m) {
  return va::clone_subview(*a, offset, m).release();
}

// The axis crosses the ABI as uint32_t and the cast restores a negative value, so -1 arrives as
// 4294967295 and becomes -1 again.
VEXO_API ArrayImpl* vexo_ary_concat(const ArrayImpl* a, const ArrayImpl* b, uint32_t axis) {
  return va::concat(*a, *b, static_cast<int32_t>(axis)).release();  // the axis is a signed index
}
