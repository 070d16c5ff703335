// C entry points of one-hot decoding and of whole and per-axis sums.
#include "arrays/array_reduce.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;

// Flat form: reads ndim dimensions from shape and writes the decoded integers into the caller's
// dst buffer.
VEXO_API void vexo_onehot_to_int(const int32_t* src, const uint64_t* shape, uint64_t ndim, int32_t* dst) {
  va::onehot_flat(src, shape, ndim, dst);
}

VEXO_API ArrayImpl* vexo_ary_onehot_to_int(const ArrayImpl* a, int axis) { return va::onehot(*a, axis).release(); }

// Sums a flat list of n expression pointers into one new expression, which the caller frees with
// vexo_expr_destroy.
VEXO_API ExprImpl* vexo_array_sum(ExprImpl* const* exprs, uint64_t n) { return new ExprImpl(va::sum(exprs, n)); }

VEXO_API ExprImpl* vexo_ary_sum(const ArrayImpl* a) { return new ExprImpl(va::sum(*a)); }

VEXO_API void vexo_array_vector_sum(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis,
                                    ExprImpl** out) {
  va::vector_sum_flat(src, code, shape, ndim, axis, out);
}

// In the benchmark a 100x100 array summed over axis 0 gives its column sums and over axis 1 its
// row sums.
VEXO_API ArrayImpl* vexo_ary_vector_sum(const ArrayImpl* a, int axis) { return va::vector_sum(*a, axis).release(); }
