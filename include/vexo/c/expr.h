/* C interface: vexo_expr_* functions. An expression is a constant plus terms
 * kept exactly as added (no merging before simplification). A single added
 * term fills the first slot while it is empty (its coefficient is 0), so it
 * can land ahead of terms already there; added expressions append their
 * further terms at the end. A literal x or an entry of an ids list equal to
 * 0xFFFFFFFF (the empty-slot mark of raw slots) raises std::invalid_argument
 * and changes nothing.
 *
 * Ownership: every returned ExprImpl* is the caller's (vexo_expr_destroy).
 * A _move/_ml/_mm form consumes its term handle(s), which end inside the
 * call, even when it fails. A _move_term form takes over the malloc'd block
 * `more` (-1-ended further literals), even when it fails. Everything else
 * is only read. Numbers come in as read-only vexo_abi_bigint records and
 * go out by the out-parameter rule of vexo/c/common.h. */
#ifndef VEXO_C_EXPR_H
#define VEXO_C_EXPR_H

#include "vexo/c/common.h"

/* Creating: the listed terms are added in order, then the constant set. */
VEXO_API ExprImpl* vexo_expr_create(void);
VEXO_API ExprImpl* vexo_expr_create_int(const vexo_abi_bigint* k);
VEXO_API ExprImpl* vexo_expr_create_var(uint32_t x);
/* t as the only term (none if its coefficient is 0); move != 0 consumes t. */
VEXO_API ExprImpl* vexo_expr_create_term(TermImpl* t, int32_t move);
/* k + c*ids[0]*...*ids[n-1]. */
VEXO_API ExprImpl* vexo_expr_create_raw_term(const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n,
                                             const vexo_abi_bigint* k);
/* k + the term with these raw fields; `more` is taken over. */
VEXO_API ExprImpl* vexo_expr_create_move_term(const vexo_abi_bigint* c, uint32_t id0, uint32_t id1, int32_t* more,
                                              const vexo_abi_bigint* k);
VEXO_API ExprImpl* vexo_expr_create_add_var_var(uint32_t x, uint32_t y);
VEXO_API ExprImpl* vexo_expr_create_add_var_int(uint32_t x, const vexo_abi_bigint* k);
/* k - x. */
VEXO_API ExprImpl* vexo_expr_create_sub_int_var(const vexo_abi_bigint* k, uint32_t x);
VEXO_API ExprImpl* vexo_expr_create_add_term_int(const TermImpl* t, const vexo_abi_bigint* k);
/* k - t. */
VEXO_API ExprImpl* vexo_expr_create_sub_int_term(const vexo_abi_bigint* k, const TermImpl* t);
VEXO_API ExprImpl* vexo_expr_create_add_term_term(const TermImpl* t1, const TermImpl* t2);
/* t1 + t2, consuming t1. */
VEXO_API ExprImpl* vexo_expr_create_add_term_term_ml(TermImpl* t1, const TermImpl* t2);
/* t1 + t2, consuming both. */
VEXO_API ExprImpl* vexo_expr_create_add_term_term_mm(TermImpl* t1, TermImpl* t2);
VEXO_API ExprImpl* vexo_expr_create_add_term_var(const TermImpl* t, uint32_t x);
VEXO_API ExprImpl* vexo_expr_create_sub_term_term(const TermImpl* t1, const TermImpl* t2);
/* c1*ids1 + c2*ids2. */
VEXO_API ExprImpl* vexo_expr_create_add_raw_terms(const vexo_abi_bigint* c1, const uint32_t* ids1, uint32_t count1,
                                                  const vexo_abi_bigint* c2, const uint32_t* ids2, uint32_t count2);

/* Copying: a deep copy of e (or e1) with the operation applied to it. */
VEXO_API ExprImpl* vexo_expr_clone(const ExprImpl* e);
VEXO_API ExprImpl* vexo_expr_clone_add_term(const ExprImpl* e, const TermImpl* t);
VEXO_API ExprImpl* vexo_expr_clone_sub_term(const ExprImpl* e, const TermImpl* t);
VEXO_API ExprImpl* vexo_expr_clone_add_var(const ExprImpl* e, uint32_t x);
VEXO_API ExprImpl* vexo_expr_clone_sub_var(const ExprImpl* e, uint32_t x);
VEXO_API ExprImpl* vexo_expr_clone_add_int(const ExprImpl* e, const vexo_abi_bigint* k);
VEXO_API ExprImpl* vexo_expr_clone_sub_int(const ExprImpl* e, const vexo_abi_bigint* k);
VEXO_API ExprImpl* vexo_expr_clone_add_expr(const ExprImpl* e1, const ExprImpl* e2);
VEXO_API ExprImpl* vexo_expr_clone_sub_expr(const ExprImpl* e1, const ExprImpl* e2);

/* In place. */
VEXO_API void vexo_expr_iadd_var(ExprImpl* e, uint32_t x);
VEXO_API void vexo_expr_isub_var(ExprImpl* e, uint32_t x);
VEXO_API void vexo_expr_iadd_term(ExprImpl* e, const TermImpl* t);
/* Consumes t. */
VEXO_API void vexo_expr_iadd_term_move(ExprImpl* e, TermImpl* t);
VEXO_API void vexo_expr_isub_term(ExprImpl* e, const TermImpl* t);
VEXO_API void vexo_expr_iadd_raw_term(ExprImpl* e, const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n);
VEXO_API void vexo_expr_isub_raw_term(ExprImpl* e, const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n);
/* Adds the term with these raw fields; `more` is taken over. */
VEXO_API void vexo_expr_iadd_move_term(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                       int32_t* more);
/* Subtracts the term with these raw fields; `more` is freed before return. */
VEXO_API void vexo_expr_isub_move_term(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                       int32_t* more);
VEXO_API void vexo_expr_iadd_int(ExprImpl* e, const vexo_abi_bigint* k);
VEXO_API void vexo_expr_isub_int(ExprImpl* e, const vexo_abi_bigint* k);
/* e2 is read as it stood before the call, so e1 == e2 doubles e1 (or
 * leaves constant 0 with every term beside its negated copy). */
VEXO_API void vexo_expr_iadd_expr(ExprImpl* e1, const ExprImpl* e2);
VEXO_API void vexo_expr_isub_expr(ExprImpl* e1, const ExprImpl* e2);
VEXO_API void vexo_expr_negate(ExprImpl* e);
/* NULL is accepted and ignored. */
VEXO_API void vexo_expr_destroy(ExprImpl* e);

/* Queries. Term i counts the first slot only while it is present. Indices
 * at or beyond the term count throw std::out_of_range. */
VEXO_API uint64_t vexo_expr_term_count(const ExprImpl* e);
/* Borrowed; valid until e is next changed or destroyed. */
VEXO_API TermImpl* vexo_expr_term_at(ExprImpl* e, uint64_t i);
/* Term i's coefficient (out-parameter rule), raw slots and borrowed block. */
VEXO_API void vexo_expr_term_at_data(const ExprImpl* e, uint64_t i, vexo_abi_bigint* coeff, uint32_t* id0,
                                     uint32_t* id1, int32_t** more);
VEXO_API void vexo_expr_constant(const ExprImpl* e, vexo_abi_bigint* out);
/* 1 when a counted term holds x's variable, plain or negated; else 0. */
VEXO_API int vexo_expr_has(const ExprImpl* e, uint32_t x);
VEXO_API uint64_t vexo_expr_term_count_degree(const ExprImpl* e, uint32_t degree);
VEXO_API uint32_t vexo_expr_max_degree(const ExprImpl* e);
/* Text such as "3 +x*y -2*z" ("0" for the zero expression), in a
 * per-thread buffer valid until this thread's next call. */
VEXO_API const char* vexo_expr_str(const ExprImpl* e);

/* Conversion between spin (s = -1/+1) and binary (x = 0/1) variables,
 * s = 2x - 1, each variable keeping its id; e is only read and need not be
 * simplified. spin_to_binary: e with every s replaced by 2x - 1, simplified
 * as binary. binary_to_spin: 2^D times e with every x replaced by
 * (s + 1)/2, simplified as spin, D being the largest degree of e's terms
 * (zero-coefficient terms included); the factor 2^D is kept. */
VEXO_API ExprImpl* vexo_expr_spin_to_binary(const ExprImpl* e);
VEXO_API ExprImpl* vexo_expr_binary_to_spin(const ExprImpl* e);

/* A new, unsimplified expression: every literal of e equal to keys[i] (all
 * 32 bits, so a plain id does not match its negated literal) replaced by
 * exprs[i], a later duplicate key winning; each term becomes its coefficient
 * times the product of its literals' replacements. e and exprs are only
 * read; keys and exprs are not read at all when count is 0 (NULL allowed
 * then). Large expressions are substituted on several threads with the
 * same result. */
VEXO_API ExprImpl* vexo_expr_replace(const ExprImpl* e, const uint32_t* keys, ExprImpl* const* exprs,
                                     uint64_t count);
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
