// Reductions of arrays: one-hot decoding of 0/1 groups, the sum of every
// element as one expression and the sums along one axis. Sums add
// constants and append terms in element order; nothing is merged.
#pragma once
#include <cstdint>
#include <memory>

#include "arrays/array_impl.hpp"

namespace vexo::array {

// Groups of the last axis of an int32 buffer decoded into dst (one entry
// per group); unchecked.
void onehot_flat(const int32_t* src, const uint64_t* shape, uint64_t ndim, int32_t* dst);
// A Coeff array's groups along `axis`, decoded into a new Coeff array.
std::unique_ptr<ArrayImpl> onehot(const ArrayImpl& a, int axis);

// Sum of n expressions; on worker threads in static ranges for large n,
// with the same terms in the same slots at any worker count.
ExprImpl sum(const ExprImpl* const* exprs, uint64_t n);
ExprImpl sum(const ArrayImpl& a);
// Sums along `axis` of a flat buffer (element type code 0, 1 or 2; any
// other code leaves every sum the zero expression) into out, one new
// expression per position of the other axes; unchecked.
void vector_sum_flat(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis, ExprImpl** out);
std::unique_ptr<ArrayImpl> vector_sum(const ArrayImpl& a, int axis);

}  // namespace vexo::array
