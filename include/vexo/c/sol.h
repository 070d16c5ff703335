/* C interface: vexo_sol_* functions. */
#ifndef VEXO_C_SOL_H
#define VEXO_C_SOL_H

#include <stdbool.h>

#include "vexo/c/common.h"

/* Solutions: a 0/1 assignment over the solution's own model copy, its
 * energy with a validity flag, and a time to solution (-1.0 when unset).
 * Variables are addressed by id; bit 31 inverts reads and writes. After
 * vexo_sol_steal_bits the operations that need the words raise
 * std::runtime_error. */

VEXO_API SolImpl* vexo_sol_create(const ModelImpl* m);
/* Simplifies e as binary, builds its model and a solution over it. */
VEXO_API SolImpl* vexo_sol_create_from_expr(const ExprImpl* e);
/* NULL is accepted. */
VEXO_API void vexo_sol_destroy(SolImpl* s);
VEXO_API SolImpl* vexo_sol_clone(const SolImpl* s);
/* "Sol::get: variable not in model (index=<id>)" for a foreign id. */
VEXO_API int vexo_sol_get(const SolImpl* s, uint32_t id);
/* A plain id stores 1 unless value is 0; a negated id stores 1 unless value
 * is 1. Always makes the energy invalid. */
VEXO_API void vexo_sol_set(SolImpl* s, uint32_t id, int value);
/* Copies every variable of the source's model into the target; checks them
 * all first, so a missing one writes nothing. */
VEXO_API void vexo_sol_set_from_sol(SolImpl* target, const SolImpl* source);
/* Fails while the energy is invalid. */
VEXO_API void vexo_sol_energy(const SolImpl* s, vexo_abi_bigint* out);
/* Recomputes only when invalid, then writes it. */
VEXO_API void vexo_sol_compute_energy(SolImpl* s, vexo_abi_bigint* out);
/* Value of e on the solution's words laid out by its model. */
VEXO_API void vexo_sol_eval_expr(const SolImpl* s, const ExprImpl* e, vexo_abi_bigint* out);
VEXO_API void vexo_sol_set_energy(SolImpl* s, const vexo_abi_bigint* value);
VEXO_API bool vexo_sol_energy_valid(const SolImpl* s);
VEXO_API double vexo_sol_tts(const SolImpl* s);
VEXO_API void vexo_sol_set_tts(SolImpl* s, double tts);
VEXO_API uint64_t vexo_sol_var_count(const SolImpl* s);
/* Lent: the solution's own model, valid while the solution lives. */
VEXO_API const ModelImpl* vexo_sol_model(const SolImpl* s);
VEXO_API bool vexo_sol_has(const SolImpl* s, uint32_t id);
/* Lent pointer to the first word; NULL when the solution holds none. */
VEXO_API const uint64_t* vexo_sol_bits(const SolImpl* s);
/* Variable id at model index i; std::out_of_range when i >= n. */
VEXO_API uint32_t vexo_sol_model_var(const SolImpl* s, uint32_t i);
/* "energy:{{name,bit},...}" in a per-thread buffer valid until the next
 * call on this thread. */
VEXO_API const char* vexo_sol_str(const SolImpl* s);
#ifdef __cplusplus
#include <vector>
/* Moves the words into the caller's vector (its old buffer is released) and
 * leaves the solution without words. The caller must use the same C++
 * standard library as the core. */
VEXO_API void vexo_sol_steal_bits(SolImpl* s, std::vector<uint64_t>* out);
#endif

#endif
