/* C interface: vexo_expr_* functions. */
#ifndef VEXO_C_EXPR_H
#define VEXO_C_EXPR_H

#include "vexo/c/common.h"

/* Products, scaling, division and coefficient statistics. Every returned
 * expression is new and the caller's; operands are only read unless named
 * as changed. */
/* a * b, unsimplified: c_a*B terms, then c_b*A terms, then A[i]*B[j] row by
 * row. a and b may be the same. */
VEXO_API ExprImpl* vexo_expr_mul_expr(const ExprImpl* a, const ExprImpl* b);
/* e^2, unsimplified: per term i, E[i]^2, 2c*E[i] (when c != 0), then
 * 2*E[i]*E[j] for j > i. */
VEXO_API ExprImpl* vexo_expr_sqr(const ExprImpl* e);
/* a becomes a * b (product layout); b may be a. */
VEXO_API void vexo_expr_imul_expr(ExprImpl* a, const ExprImpl* b);
VEXO_API void vexo_expr_imul_int(ExprImpl* e, const vexo_abi_bigint* k);
VEXO_API ExprImpl* vexo_expr_clone_mul_int(const ExprImpl* e, const vexo_abi_bigint* k);
/* e becomes e times the term c * id0 * id1 * more[...] (-1 = empty slot,
 * more is -1-ended or NULL and is only read). */
VEXO_API void vexo_expr_imul_term_direct(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                         const int32_t* more);
/* Exact division of the constant and every coefficient. Throws
 * std::runtime_error "Division by zero", "Indivisible division in Expr
 * constant" or "Indivisible division in Expr term"; e is then unchanged. */
VEXO_API void vexo_expr_idiv_int(ExprImpl* e, const vexo_abi_bigint* k);
/* Non-negative gcd of the constant and the coefficients (0 for all zero). */
VEXO_API void vexo_expr_gcd(const ExprImpl* e, vexo_abi_bigint* out);
/* Constant plus the positive / negative coefficients of the binary-
 * simplified e: bounds of e's value on 0/1 assignments. */
VEXO_API void vexo_expr_pos_sum(const ExprImpl* e, vexo_abi_bigint* out);
VEXO_API void vexo_expr_neg_sum(const ExprImpl* e, vexo_abi_bigint* out);

/* Simplification into a new, canonical expression; e is only read.
 * Plain: literals sorted within terms, equal monomials merged.
 * Binary (0/1 variables): x*x = x, x*~x = 0, ~x = 1 - x in terms of one or
 * two literals; literals in ascending variable id.
 * Spin (-1/+1 variables): s*s = 1, ~s = -s. */
VEXO_API ExprImpl* vexo_expr_simplify(const ExprImpl* e);
VEXO_API ExprImpl* vexo_expr_simplify_as_binary(const ExprImpl* e);
VEXO_API ExprImpl* vexo_expr_simplify_as_spin(const ExprImpl* e);

/* Value of e on ceil(n/64) solution words laid out by model m: terms with a
 * variable outside the model, and zero-coefficient terms, add nothing. */
VEXO_API void vexo_expr_eval_with_model(const ExprImpl* e, const ModelImpl* m, const uint64_t* words,
                                        vexo_abi_bigint* out);
/* Value of e with variable ids[i] = *values[i] (a later duplicate key wins;
 * a key with bit 31 set matches nothing; a negated literal is 1 - v). An
 * unmapped variable raises std::runtime_error "eval: variable not found in
 * mapping" and leaves *out untouched. */
VEXO_API void vexo_expr_eval_map(const ExprImpl* e, const uint32_t* ids, const vexo_abi_bigint* const* values,
                                 uint64_t count, vexo_abi_bigint* out);

#endif
