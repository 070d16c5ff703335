/* C interface: vexo_varint_* functions. */
#ifndef VEXO_C_VARINT_H
#define VEXO_C_VARINT_H

#include "vexo/c/common.h"

/* Integer variables: min + sum(c_i * x_i) with c = 1, 2, 4, ... and the
 * last coefficient cut so they sum to max - min (none when max <= min).
 * Out records follow the out-parameter rule. */

/* Registers the binary variables under `name` (one variable "name", or an
 * array "name[0]".."name[k-1]"; the name is used as passed) and writes the
 * new expression into *out_expr. A NULL name raises std::invalid_argument
 * before anything is registered. */
VEXO_API VarIntImpl* vexo_varint_create(const char* name, const vexo_abi_bigint* min, const vexo_abi_bigint* max,
                                        ExprImpl** out_expr);
/* Over n given coefficients and ids; registers nothing, checks no bound. An
 * id 0xFFFFFFFF (the empty-slot mark) raises std::invalid_argument. */
VEXO_API VarIntImpl* vexo_varint_create_with_vars(const char* name, const vexo_abi_bigint* min,
                                                  const vexo_abi_bigint* max, const vexo_abi_bigint* coeffs,
                                                  const uint32_t* ids, uint64_t n, ExprImpl** out_expr);
/* A copy shares the binary variables. */
VEXO_API VarIntImpl* vexo_varint_clone(const VarIntImpl* v);
/* NULL is accepted; the binary variables stay registered. */
VEXO_API void vexo_varint_destroy(VarIntImpl* v);
VEXO_API uint64_t vexo_varint_var_count(const VarIntImpl* v);
/* std::out_of_range when i is not below the count. */
VEXO_API uint32_t vexo_varint_var(const VarIntImpl* v, uint64_t i);
VEXO_API void vexo_varint_min(const VarIntImpl* v, vexo_abi_bigint* out);
VEXO_API void vexo_varint_max(const VarIntImpl* v, vexo_abi_bigint* out);
/* std::out_of_range when i is not below the count. */
VEXO_API void vexo_varint_coeff(const VarIntImpl* v, uint64_t i, vexo_abi_bigint* out);
/* Own name, or for an array element "name[i][j]" in this thread's buffer
 * shared with vexo_var_str; "?" once a reset dropped the array record. */
VEXO_API const char* vexo_varint_name(const VarIntImpl* v);
VEXO_API uint64_t vexo_comp_coeffs_count(const vexo_abi_bigint* min, const vexo_abi_bigint* max);
/* Writes vexo_comp_coeffs_count(min, max) records into out. */
VEXO_API void vexo_comp_coeffs(const vexo_abi_bigint* min, const vexo_abi_bigint* max, vexo_abi_bigint* out);
/* Bits of value (greedy from the last coefficient down): ids_out[i] and
 * bits_out[i] (0 or 1) for each of the variable's n entries; returns n. */
VEXO_API uint64_t vexo_varint_decompose(const VarIntImpl* v, const vexo_abi_bigint* value, uint32_t* ids_out,
                                        vexo_abi_bigint* bits_out);

#endif
