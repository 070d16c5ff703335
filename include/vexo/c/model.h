/* C interface: vexo_model_* functions. */
#ifndef VEXO_C_MODEL_H
#define VEXO_C_MODEL_H

#include <stdbool.h>

#include "vexo/c/common.h"

/* Models: an expression simplified as binary in per-degree tables. Model
 * index i is the i-th smallest variable id of the expression; literal table
 * entries are model indices with bit 31 set for a negated literal (only in
 * terms of degree 3 or more). A model never changes once built. */

/* New model of e. Refuses (std::runtime_error) an expression that is not in
 * binary-simplified form; terms without variables go into the constant. */
VEXO_API ModelImpl* vexo_model_create(const ExprImpl* e);
/* NULL is accepted. */
VEXO_API void vexo_model_destroy(ModelImpl* m);
VEXO_API ModelImpl* vexo_model_clone(const ModelImpl* m);
VEXO_API uint64_t vexo_model_var_count(const ModelImpl* m);
/* Variable id at model index i; std::out_of_range when i >= n. */
VEXO_API uint32_t vexo_model_var(const ModelImpl* m, uint32_t i);
/* Whether the id (bit 31 ignored) is a model variable. */
VEXO_API bool vexo_model_has(const ModelImpl* m, uint32_t id);
VEXO_API uint32_t vexo_model_max_degree(const ModelImpl* m);
/* Per-degree tables, lent while the model lives. Degree 0 gives 0 / NULL, a
 * degree without terms NULL, a degree above the maximum std::out_of_range. */
VEXO_API uint32_t vexo_model_term_count(const ModelImpl* m, uint32_t d);
VEXO_API const uint32_t* vexo_model_term_vars(const ModelImpl* m, uint32_t d);
#ifdef __cplusplus
#include "vexo/energy.hpp"
/* The coefficients of degree d as the core's own vexo::energy_t objects. */
VEXO_API const vexo::energy_t* vexo_model_coeff_array(const ModelImpl* m, uint32_t d);
#else
VEXO_API const void* vexo_model_coeff_array(const ModelImpl* m, uint32_t d);
#endif
VEXO_API void vexo_model_constant(const ModelImpl* m, vexo_abi_bigint* out);
/* Model energy of ceil(n/64) solution words (not read when n = 0): the
 * constant plus the coefficients of the terms whose literals are all true. */
VEXO_API void vexo_model_eval(const ModelImpl* m, const uint64_t* words, vexo_abi_bigint* out);

#endif
