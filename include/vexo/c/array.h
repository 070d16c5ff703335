/* C interface: arrays (vexo_ary_* on array handles, vexo_array_* on flat
 * buffers). An array is n-dimensional, row-major, and all its elements are
 * of one kind (vexo_ary_type): 0 Expr, 1 Var (literals), 2 Term, 3 Coeff
 * (unbounded integers), 4 VarInt (integer variables with their
 * expressions), 5 ExprExpr (penalties with the expressions they constrain).
 *
 * A shape is ndim 64-bit extents (not read when ndim is 0: the array is
 * 0-dimensional with one element); element lists hold the total in
 * row-major order; indices are flat. Every returned array or element copy
 * is the caller's (vexo_ary_destroy, or the destroy call of its kind);
 * _ref and _ptr accessors lend. Element accessors check neither kind nor
 * index. A flat buffer's element type code is 0 for ExprImpl pointers,
 * 1 for 32-bit literals, 2 for TermImpl pointers. */
#ifndef VEXO_C_ARRAY_H
#define VEXO_C_ARRAY_H

#include "vexo/c/common.h"

/* Creating. A total that does not fit 64 bits raises std::length_error. */
VEXO_API ArrayImpl* vexo_ary_create_var(const uint32_t* literals, const uint64_t* shape, uint64_t ndim);
/* One new automatically named variable per element, registered one at a
 * time (ids consecutive only when no other thread registers meanwhile). */
VEXO_API ArrayImpl* vexo_ary_create_var_unnamed(const uint64_t* shape, uint64_t ndim);
/* One variable array "name[i][j]..." (NULL or empty: automatic name). */
VEXO_API ArrayImpl* vexo_ary_create_var_named(const char* name, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_expr(ExprImpl* const* exprs, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_expr_zero(const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_term(TermImpl* const* terms, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_coeff(const int32_t* values, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_coeff_zero(const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_exprexpr(ExprImpl* const* penalties, ExprImpl* const* bodies,
                                             const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_varint(VarIntImpl* const* varints, ExprImpl* const* exprs,
                                           const uint64_t* shape, uint64_t ndim);

/* Kind and shape. */
VEXO_API int32_t vexo_ary_type(const ArrayImpl* a);
VEXO_API uint64_t vexo_ary_ndim(const ArrayImpl* a);
VEXO_API uint64_t vexo_ary_total(const ArrayImpl* a);
/* 0 when d >= ndim. */
VEXO_API uint64_t vexo_ary_shape_at(const ArrayImpl* a, uint64_t d);
/* The array's own extents, valid while it lives; not for ndim 0. */
VEXO_API const uint64_t* vexo_ary_shape(const ArrayImpl* a);

/* Elements. The expression accessors serve Expr arrays, the expressions of
 * VarInt arrays and the penalties of ExprExpr arrays. */
VEXO_API uint32_t vexo_ary_get_var(const ArrayImpl* a, uint64_t i);
VEXO_API void vexo_ary_set_var(ArrayImpl* a, uint64_t i, uint32_t literal);
VEXO_API const ExprImpl* vexo_ary_get_expr_ref(const ArrayImpl* a, uint64_t i);
/* The element's slot: a pointer stored there must be the caller's to hand
 * over; the array then owns it. */
VEXO_API ExprImpl** vexo_ary_get_expr_ptr(ArrayImpl* a, uint64_t i);
VEXO_API ExprImpl* vexo_ary_get_expr(const ArrayImpl* a, uint64_t i);
VEXO_API ExprImpl* vexo_ary_get_varint_expr(const ArrayImpl* a, uint64_t i);
/* A copy of e replaces the element (e may be the element itself). */
VEXO_API void vexo_ary_set_expr(ArrayImpl* a, uint64_t i, const ExprImpl* e);
/* The array adopts e, which no array may own; the element itself is a
 * no-op. */
VEXO_API void vexo_ary_set_expr_move(ArrayImpl* a, uint64_t i, ExprImpl* e);
VEXO_API ExprImpl* vexo_ary_get_exprexpr_body(const ArrayImpl* a, uint64_t i);
VEXO_API TermImpl* vexo_ary_get_term(const ArrayImpl* a, uint64_t i);
VEXO_API void vexo_ary_set_term(ArrayImpl* a, uint64_t i, const TermImpl* t);
/* Written by the out-parameter rule. */
VEXO_API void vexo_ary_get_coeff(const ArrayImpl* a, uint64_t i, vexo_abi_bigint* out);
VEXO_API void vexo_ary_set_coeff(ArrayImpl* a, uint64_t i, const vexo_abi_bigint* k);
VEXO_API VarIntImpl* vexo_ary_get_varint(const ArrayImpl* a, uint64_t i);

/* Whole arrays. */
VEXO_API ArrayImpl* vexo_ary_clone(const ArrayImpl* a);
/* NULL is accepted. */
VEXO_API void vexo_ary_destroy(ArrayImpl* a);
/* "{{1,2},{3,4}}", "{}" for a 0-dimensional array; in a per-thread buffer
 * valid until this thread's next call. */
VEXO_API const char* vexo_ary_str(const ArrayImpl* a);

/* Reshaping. Every result holds new copies; the sources are unchanged. The
 * handle forms check their arguments before touching a buffer: an axis or
 * index out of range raises std::out_of_range, other bad arguments
 * std::invalid_argument, each message naming the function. */
/* [start, end) of one axis. */
VEXO_API ArrayImpl* vexo_ary_slice(const ArrayImpl* a, int axis, uint64_t start, uint64_t end);
/* Each listed axis fixed at its index and dropped; shape (1) when no axis
 * remains. Entries are checked in list order: axis, index, duplicate. */
VEXO_API ArrayImpl* vexo_ary_slice_axes(const ArrayImpl* a, const uint64_t* axes, const uint64_t* indices,
                                        uint64_t count);
/* Row i along the first axis; NULL for a 0-dimensional array. */
VEXO_API ArrayImpl* vexo_ary_subarray(const ArrayImpl* a, uint64_t i);
/* The block of the m trailing extents starting at flat index offset. */
VEXO_API ArrayImpl* vexo_ary_clone_subview(const ArrayImpl* a, uint64_t offset, uint64_t m);
/* The join along `axis` (a signed index). Two arrays of one kind give that
 * kind, Var with Term gives Term, any other pair Expr. */
VEXO_API ArrayImpl* vexo_ary_concat(const ArrayImpl* a, const ArrayImpl* b, uint32_t axis);
/* Flat forms, unchecked; deep != 0 copies expressions and terms, otherwise
 * the pointers are shared with the source. Unknown codes write nothing. */
VEXO_API void vexo_array_clone(ExprImpl* const* src, ExprImpl** dst, uint64_t n);
/* The second buffer is read with the first shape's extents off the axis. */
VEXO_API void vexo_array_concat(const void* a, const void* b, int code, const uint64_t* shape_a,
                                const uint64_t* shape_b, uint64_t ndim, int axis, void* out, int deep);
VEXO_API void vexo_array_slice(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis,
                               uint64_t start, uint64_t end, void* out, int deep);

/* One-hot decoding: a group decodes to the position of its last value 1
 * when its values sum to 1 (wrapping 32-bit sum), else to -1. */
/* Groups along the last axis, one result each; nothing for ndim 0. */
VEXO_API void vexo_onehot_to_int(const int32_t* src, const uint64_t* shape, uint64_t ndim, int32_t* dst);
/* A Coeff array's groups along `axis` (values clamped to 32 bits) as a new
 * Coeff array without that axis, shape (1) for ndim 1. */
VEXO_API ArrayImpl* vexo_ary_onehot_to_int(const ArrayImpl* a, int axis);

/* Sums: constants added, terms appended in element order, never merged. */
VEXO_API ExprImpl* vexo_array_sum(ExprImpl* const* exprs, uint64_t n);
/* Every element of any kind taken as an expression. */
VEXO_API ExprImpl* vexo_ary_sum(const ArrayImpl* a);
/* Sums along `axis` of a flat buffer (code 0, 1 or 2; other codes write
 * nothing) into out, one new expression per position of the other axes;
 * unchecked. */
VEXO_API void vexo_array_vector_sum(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis,
                                    ExprImpl** out);
/* An Expr array without the axis (0-dimensional for a 1-d source). */
VEXO_API ArrayImpl* vexo_ary_vector_sum(const ArrayImpl* a, int axis);

/* Element-wise simplification (plain, binary, spin rules). Flat forms
 * write new expressions into dst without freeing what it held (src and
 * dst may be one list); handle forms return an Expr array of a's shape. */
VEXO_API void vexo_array_simplify(ExprImpl* const* src, ExprImpl** dst, size_t n);
VEXO_API void vexo_array_simplify_as_binary(ExprImpl* const* src, ExprImpl** dst, size_t n);
VEXO_API void vexo_array_simplify_as_spin(ExprImpl* const* src, ExprImpl** dst, size_t n);
VEXO_API ArrayImpl* vexo_ary_simplify(const ArrayImpl* a);
VEXO_API ArrayImpl* vexo_ary_simplify_as_binary(const ArrayImpl* a);
VEXO_API ArrayImpl* vexo_ary_simplify_as_spin(const ArrayImpl* a);

/* Integer-variable array: every element in [min, max], its bits one
 * registered variable array name[i][j][bit] of shape (shape..., k); each
 * element's vexo_varint_name reads name[i][j]. max <= min registers no
 * variable. A NULL name raises std::invalid_argument before anything is
 * registered. */
VEXO_API ArrayImpl* vexo_varint_create_array(const char* name, const uint64_t* shape, size_t ndim,
                                             const vexo_abi_bigint* min, const vexo_abi_bigint* max);

#endif
