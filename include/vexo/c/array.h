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
 * the pointers are shared with the source. Unknown codes write nothing.
 * vexo_array_clone reads src as it stood before the call, so dst may
 * overlap it. */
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
/* Sums along `axis` of a flat buffer (code 0, 1 or 2; any other code gives
 * zero expressions) into out, one new expression per position of the other
 * axes; unchecked. out may overlap src, which is read as it stood before
 * the call. */
VEXO_API void vexo_array_vector_sum(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis,
                                    ExprImpl** out);
/* An Expr array without the axis (0-dimensional for a 1-d source). */
VEXO_API ArrayImpl* vexo_ary_vector_sum(const ArrayImpl* a, int axis);

/* Element-wise simplification (plain, binary, spin rules). Flat forms
 * write new expressions into dst without freeing what it held (src and
 * dst may be one list, or overlap: src is read as it stood before the
 * call); handle forms return an Expr array of a's shape. */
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

/* ---- Element-wise arithmetic and constraint builders ---------------------
 * Flat forms (vexo_array_*) take buffers of n elements and run in parallel
 * for n >= 1000 with several workers; results never depend on the worker
 * count. A source list may overlap the destination or output list, or name
 * destination elements at other indices: every source is read as it stood
 * before the call. A coefficient vector (`const void* c`) is n consecutive
 * vexo::energy_t objects (C++ callers: vexo/energy.hpp). Term records are n
 * TermImpl values stored one after another (48 bytes each: coefficient
 * object, two inline literals, pointer to the further literals ended by -1,
 * a malloc'd block of even length). Products are never simplified: two
 * variables keep their order, a variable or term multiplied into a term
 * follows its literals, and an expression is always the left factor. */

/* In place: every element of dst gets the operand added or subtracted
 * (terms appended, constants changed, nothing merged). A shared expression
 * is read as it stood before the call, so it may be an element of dst. */
VEXO_API void vexo_array_iadd_var(ExprImpl* const* dst, uint32_t x, uint64_t n);
VEXO_API void vexo_array_isub_var(ExprImpl* const* dst, uint32_t x, uint64_t n);
VEXO_API void vexo_array_iadd_term(ExprImpl* const* dst, const TermImpl* t, uint64_t n);
VEXO_API void vexo_array_isub_term(ExprImpl* const* dst, const TermImpl* t, uint64_t n);
VEXO_API void vexo_array_iadd_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n);
VEXO_API void vexo_array_isub_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n);
VEXO_API void vexo_array_iadd_expr(ExprImpl* const* dst, const ExprImpl* e, uint64_t n);
VEXO_API void vexo_array_isub_expr(ExprImpl* const* dst, const ExprImpl* e, uint64_t n);
/* Source i by element type code (0, 1, 2); other codes change nothing. */
VEXO_API void vexo_array_iadd(ExprImpl* const* dst, const void* src, int code, uint64_t n);
VEXO_API void vexo_array_isub(ExprImpl* const* dst, const void* src, int code, uint64_t n);
/* Records read in place. */
VEXO_API void vexo_array_iadd_term_array_direct(ExprImpl* const* dst, const TermImpl* records, uint64_t n);
VEXO_API void vexo_array_isub_term_array_direct(ExprImpl* const* dst, const TermImpl* records, uint64_t n);
/* Each record's further-literal block is taken over (its pointer set to
 * NULL); the caller still owns the records and their coefficients. */
VEXO_API void vexo_array_iadd_term_array_move(ExprImpl* const* dst, TermImpl* records, uint64_t n);
VEXO_API void vexo_array_isub_term_array_move(ExprImpl* const* dst, TermImpl* records, uint64_t n);

/* Producers: out[i] receives a new object of the caller's (never read). */
VEXO_API void vexo_array_var_mul_var(const uint32_t* a, const uint32_t* b, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_scalar_var_mul_var(uint32_t x, const uint32_t* y, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_coeff_mul_var(const vexo_abi_bigint* k, const uint32_t* x, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_coeffvec_mul_var(const void* c, const uint32_t* x, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_term_mul_var_array(const TermImpl* t, const uint32_t* x, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_var_mul_term(uint32_t x, TermImpl* const* t, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_varvec_mul_term(const uint32_t* x, TermImpl* const* t, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_coeff_mul_term(const vexo_abi_bigint* k, TermImpl* const* t, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_coeffvec_mul_term(const void* c, TermImpl* const* t, TermImpl** out, uint64_t n);
/* u_i's literals, then t's. */
VEXO_API void vexo_array_term_mul_term(const TermImpl* t, TermImpl* const* u, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_term_mul_term_array(TermImpl* const* a, TermImpl* const* b, TermImpl** out, uint64_t n);
VEXO_API void vexo_array_expr_from_var(const uint32_t* x, ExprImpl** out, uint64_t n);
/* A zero-coefficient term gives the zero expression. */
VEXO_API void vexo_array_expr_from_term(TermImpl* const* t, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_exprvec_mul_coeff(ExprImpl* const* e, const void* c, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_expr_mul_expr(ExprImpl* const* a, ExprImpl* const* b, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_scalar_expr_mul_expr(const ExprImpl* e, ExprImpl* const* f, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_expr_mul_var(const ExprImpl* e, const uint32_t* x, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_exprvec_mul_var(ExprImpl* const* f, const uint32_t* x, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_expr_mul_termvec(const ExprImpl* e, TermImpl* const* t, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_exprvec_mul_term(ExprImpl* const* f, TermImpl* const* t, ExprImpl** out, uint64_t n);
/* f_i * x and f_i * t. */
VEXO_API void vexo_array_var_mul_expr(uint32_t x, ExprImpl* const* f, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_term_mul_expr(const TermImpl* t, ExprImpl* const* f, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_sqr(ExprImpl* const* e, ExprImpl** out, uint64_t n);
VEXO_API void vexo_array_negate(ExprImpl* const* e, uint64_t n);
/* dst_i = src_i with the negation bit toggled. */
VEXO_API void vexo_array_invert_var(const uint32_t* src, uint32_t* dst, uint64_t n);

/* In-place scaling (the element objects stay) and exact division, which
 * either divides every element or, on the first failure ("Division by
 * zero", "Indivisible division in Expr constant" or "... term"), leaves
 * every element unchanged. */
VEXO_API void vexo_array_imul_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n);
VEXO_API void vexo_array_imul_int_array(ExprImpl* const* dst, const int32_t* k, uint64_t n);
VEXO_API void vexo_array_idiv_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n);
/* Element i replaced by element_i * factor (the old object destroyed). A
 * factor may itself be an element of dst: it is read as it stood before the
 * call. */
VEXO_API void vexo_array_imul_var(ExprImpl** dst, uint32_t x, uint64_t n);
VEXO_API void vexo_array_imul_term(ExprImpl** dst, const TermImpl* t, uint64_t n);
VEXO_API void vexo_array_imul_expr(ExprImpl** dst, const ExprImpl* e, uint64_t n);
VEXO_API void vexo_array_imul_var_array(ExprImpl** dst, const uint32_t* x, uint64_t n);
VEXO_API void vexo_array_imul_expr_array(ExprImpl** dst, ExprImpl* const* e, uint64_t n);
VEXO_API void vexo_array_imul_term_array_direct(ExprImpl** dst, const TermImpl* records, uint64_t n);
VEXO_API void vexo_array_imul_term_array_move(ExprImpl** dst, TermImpl* records, uint64_t n);

/* Handles. In-place forms need an Expr array on the left ("iadd requires
 * Expr array", tested before sizes); array pairs need equal totals (shapes
 * are not compared) and otherwise raise std::invalid_argument ("iadd: size
 * mismatch", "Array add: size mismatch", "Array mul: size mismatch", ...).
 * Out-of-place results are new Expr arrays of the left shape. A Term right
 * operand adds its terms as expressions, a Coeff one only constants. */
VEXO_API void vexo_ary_iadd(ArrayImpl* a, const ArrayImpl* b);
VEXO_API void vexo_ary_isub(ArrayImpl* a, const ArrayImpl* b);
VEXO_API ArrayImpl* vexo_ary_add(const ArrayImpl* a, const ArrayImpl* b);
VEXO_API ArrayImpl* vexo_ary_sub(const ArrayImpl* a, const ArrayImpl* b);
VEXO_API void vexo_ary_iadd_var(ArrayImpl* a, uint32_t x);
VEXO_API void vexo_ary_isub_var(ArrayImpl* a, uint32_t x);
VEXO_API ArrayImpl* vexo_ary_add_var(const ArrayImpl* a, uint32_t x);
VEXO_API ArrayImpl* vexo_ary_sub_var(const ArrayImpl* a, uint32_t x);
VEXO_API void vexo_ary_iadd_term(ArrayImpl* a, const TermImpl* t);
VEXO_API void vexo_ary_isub_term(ArrayImpl* a, const TermImpl* t);
VEXO_API ArrayImpl* vexo_ary_add_term(const ArrayImpl* a, const TermImpl* t);
VEXO_API ArrayImpl* vexo_ary_sub_term(const ArrayImpl* a, const TermImpl* t);
VEXO_API void vexo_ary_iadd_int(ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API void vexo_ary_isub_int(ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API ArrayImpl* vexo_ary_add_int(const ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API ArrayImpl* vexo_ary_sub_int(const ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API void vexo_ary_iadd_expr(ArrayImpl* a, const ExprImpl* e);
VEXO_API void vexo_ary_isub_expr(ArrayImpl* a, const ExprImpl* e);
VEXO_API ArrayImpl* vexo_ary_add_expr(const ArrayImpl* a, const ExprImpl* e);
VEXO_API ArrayImpl* vexo_ary_sub_expr(const ArrayImpl* a, const ExprImpl* e);

/* Products, element i with element i. Result kind: Coeff*Coeff Coeff; any
 * Expr, VarInt or ExprExpr operand Expr; every other pairing Term. */
VEXO_API ArrayImpl* vexo_ary_mul(const ArrayImpl* a, const ArrayImpl* b);
/* x * a_i (x first against a variable). */
VEXO_API ArrayImpl* vexo_ary_mul_var(const ArrayImpl* a, uint32_t x);
/* a_i * t. */
VEXO_API ArrayImpl* vexo_ary_mul_term(const ArrayImpl* a, const TermImpl* t);
/* e * a_i, always an Expr array. */
VEXO_API ArrayImpl* vexo_ary_mul_expr(const ArrayImpl* a, const ExprImpl* e);
/* k * a_i: Coeff stays Coeff, Var gives terms k*x (also for k = 0). */
VEXO_API ArrayImpl* vexo_ary_mul_int(const ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API ArrayImpl* vexo_ary_sqr(const ArrayImpl* a);
/* Coeff for a Coeff array, else Expr. */
VEXO_API ArrayImpl* vexo_ary_negate(const ArrayImpl* a);
/* A Var array with every literal complemented ("invert requires Var
 * array"). */
VEXO_API ArrayImpl* vexo_ary_invert(const ArrayImpl* a);
/* Term i = c_i * a_i for a Var array a ("coeffvec_mul_var requires Var
 * array"); c holds total(a) vexo::energy_t values. */
VEXO_API ArrayImpl* vexo_ary_coeffvec_mul_var(const void* c, const ArrayImpl* a);
/* Expr arrays only ("imul_int requires Expr array", "idiv_int requires
 * Expr array"); division as vexo_array_idiv_int, all or nothing. */
VEXO_API void vexo_ary_imul_int(ArrayImpl* a, const vexo_abi_bigint* k);
VEXO_API void vexo_ary_idiv_int(ArrayImpl* a, const vexo_abi_bigint* k);

/* Penalties, 0 exactly when the constraint holds and at least 1 otherwise
 * (for integer values), unsimplified. lo <= f <= hi: (f-lo)^2 when hi = lo,
 * (f-lo)(f-hi) when hi = lo + 1, else (f-S)(f-S-1) with a new slack
 * S = lo + sum c_i y_i over binary variables named {sN} (one variable) or
 * {sN}[i], N from a process-wide counter that vexo_var_reset keeps. hi < lo
 * raises std::invalid_argument ("between: hi < lo") before anything is
 * registered. The caller owns the result. */
VEXO_API ExprImpl* vexo_between(const ExprImpl* f, const vexo_abi_bigint* lo, const vexo_abi_bigint* hi);
/* out[i] = penalty of element i (type code 0, 1, 2; other codes: the zero
 * expression), in order; out's old pointers are not freed (out may overlap
 * src). */
VEXO_API void vexo_array_between(const void* src, int type, const vexo_abi_bigint* lo, const vexo_abi_bigint* hi,
                                 ExprImpl** out, size_t n);
/* An ExprExpr array of a's shape: penalty (a_i - k)^2 beside a_i as an
 * expression (vexo_ary_get_exprexpr_body). */
VEXO_API ArrayImpl* vexo_ary_eq_int(const ArrayImpl* a, const vexo_abi_bigint* k);

#endif
