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
VEXO_API ArrayImpl* vexo_ary_create_expr(const ExprImpl* const* exprs, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_expr_zero(const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_term(const TermImpl* const* terms, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_coeff(const int32_t* values, const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_coeff_zero(const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_exprexpr(const ExprImpl* const* penalties, const ExprImpl* const* bodies,
                                             const uint64_t* shape, uint64_t ndim);
VEXO_API ArrayImpl* vexo_ary_create_varint(const VarIntImpl* const* varints, const ExprImpl* const* exprs,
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

#endif
