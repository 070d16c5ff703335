/* C interface: vexo_term_* functions. A term is an unbounded coefficient
 * times a product of literals (bit 31 set = negated variable), kept in the
 * order they were put in. Raw literal slots take 0xFFFFFFFF (-1) as "empty";
 * passed as a literal x, that value raises std::invalid_argument and
 * changes nothing. A block of further literals is a malloc'd array of
 * literals ended by -1.
 * Numbers come in as read-only vexo_abi_bigint records and go out by the
 * out-parameter rule of vexo/c/common.h. */
#ifndef VEXO_C_TERM_H
#define VEXO_C_TERM_H

#include "vexo/c/common.h"

/* c, no literal. */
VEXO_API TermImpl* vexo_term_create(const vexo_abi_bigint* c);
/* c*x. */
VEXO_API TermImpl* vexo_term_create_var(const vexo_abi_bigint* c, uint32_t x);
/* c*a*b; an empty a (-1) lets b take the first slot. */
VEXO_API TermImpl* vexo_term_create_var_var(const vexo_abi_bigint* c, uint32_t a, uint32_t b);
/* The two slots as passed, plus a copy of the -1-ended list `more` (may be
 * NULL; the caller keeps it). */
VEXO_API TermImpl* vexo_term_create_vararray(const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                             const int32_t* more);
VEXO_API TermImpl* vexo_term_clone(const TermImpl* t);
/* NULL is accepted and ignored. */
VEXO_API void vexo_term_destroy(TermImpl* t);
VEXO_API uint32_t vexo_term_degree(const TermImpl* t);
/* Literal i; throws std::out_of_range when i is not below the degree. */
VEXO_API uint32_t vexo_term_var_at(const TermImpl* t, uint32_t i);
/* Appends literal x in place. */
VEXO_API void vexo_term_mul_var(TermImpl* t, uint32_t x);
VEXO_API void vexo_term_mul_coeff(TermImpl* t, const vexo_abi_bigint* k);
/* New term a*b: coefficients multiplied, a's literals then b's. */
VEXO_API TermImpl* vexo_term_mul_term(const TermImpl* a, const TermImpl* b);
/* a *= b in place and returns a; b stays the caller's and unchanged
 * (a == b squares a). */
VEXO_API TermImpl* vexo_term_mul_term_move(TermImpl* a, const TermImpl* b);
VEXO_API void vexo_term_negate(TermImpl* t);
/* Exact division of the coefficient; throws std::runtime_error "Division
 * by zero" or "Indivisible division in Term" and leaves t unchanged. */
VEXO_API void vexo_term_div_coeff(TermImpl* t, const vexo_abi_bigint* k);
VEXO_API void vexo_term_coeff(const TermImpl* t, vexo_abi_bigint* out);
/* Text such as "3*x*~y", "-x", "0*x" or "-5", in a per-thread buffer valid
 * until this thread's next call. */
VEXO_API const char* vexo_term_str(const TermImpl* t);

#endif
