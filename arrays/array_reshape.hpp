// New arrays from parts of arrays: a range of one axis, fixed axes, one row,
// a trailing block, the join of two arrays; and the flat buffer copies the
// C interface offers beside them. Handle forms check in O(1) every argument
// that could make them read or write outside a buffer.
#pragma once
#include <cstdint>
#include <memory>

#include "arrays/array_impl.hpp"

namespace vexo::array {

std::unique_ptr<ArrayImpl> slice(const ArrayImpl& a, int axis, uint64_t start, uint64_t end);
std::unique_ptr<ArrayImpl> slice_axes(const ArrayImpl& a, const uint64_t* axes, const uint64_t* indices,
                                      uint64_t count);
// Null for a 0-dimensional array.
std::unique_ptr<ArrayImpl> subarray(const ArrayImpl& a, uint64_t i);
std::unique_ptr<ArrayImpl> clone_subview(const ArrayImpl& a, uint64_t offset, uint64_t m);
// Same kinds keep their kind, Var with Term gives Term, any other pair Expr.
std::unique_ptr<ArrayImpl> concat(const ArrayImpl& a, const ArrayImpl& b, int axis);

// Flat forms over element type codes 0 (ExprImpl*), 1 (literal), 2
// (TermImpl*); other codes write nothing. With `deep` set, codes 0 and 2
// get new copies, otherwise pointers are shared with the source.
// dst[i] = a new copy of *src[i], src read as it stood before the call.
void flat_clone(const ExprImpl* const* src, ExprImpl** dst, uint64_t n);
void flat_slice(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis, uint64_t start,
                uint64_t end, void* out, int deep);
void flat_concat(const void* a, const void* b, int code, const uint64_t* shape_a, const uint64_t* shape_b,
                 uint64_t ndim, int axis, void* out, int deep);

}  // namespace vexo::array
