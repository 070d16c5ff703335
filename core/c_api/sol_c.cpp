// C entry points of solutions (vexo_sol_*).
#include <string>

#include "core/expr_impl.hpp"
#include "core/sol_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

VEXO_API SolImpl* vexo_sol_create(const ModelImpl* m) { return new SolImpl(*m); }

// from_expr hands back a unique_ptr, and release passes ownership to the caller.
VEXO_API SolImpl* vexo_sol_create_from_expr(const ExprImpl* e) { return SolImpl::from_expr(*e).release(); }

VEXO_API void vexo_sol_destroy(SolImpl* s) { delete s; }

VEXO_API SolImpl* vexo_sol_clone(const SolImpl* s) { return new SolImpl(*s); }

// Returns the model's value for id as an int, as SolImpl::get gives it.
VEXO_API int vexo_sol_get(const SolImpl* s, uint32_t id) { return s->get(id); }

VEXO_API void vexo_sol_set(SolImpl* s, uint32_t id, int value) { s->set(id, value); }

VEXO_API void vexo_sol_set_from_sol(SolImpl* target, const SolImpl* source) { target->set_from_sol(*source); }

// Reads the energy through the const accessor, while vexo_sol_compute_energy calls the non-const
// compute_energy, which may change s.
VEXO_API void vexo_sol_energy(const SolImpl* s, vexo_abi_bigint* out) { vexo::write_out(out, s->energy()); }

VEXO_API void vexo_sol_compute_energy(SolImpl* s, vexo_abi_bigint* out) { vexo::write_out(out, s->compute_energy()); }

VEXO_API void vexo_sol_eval_expr(const SolImpl* s, const ExprImpl* e, vexo_abi_bigint* out) {
  vexo::write_out(out, s->eval_expr(*e));
}

// Converts the ABI integer and stores it through set_energy, rather than computing the energy from
// the bits.
VEXO_API void vexo_sol_set_energy(SolImpl* s, const vexo_abi_bigint* value) { s->set_energy(vexo::to_energy(*value)); }

// Reads the energy_valid field directly.
VEXO_API bool vexo_sol_energy_valid(const SolImpl* s) { return s->energy_valid; }

VEXO_API double vexo_sol_tts(const SolImpl* s) { return s->tts; }

VEXO_API void vexo_sol_set_tts(SolImpl* s, double tts) { s->tts = tts; }

VEXO_API uint64_t vexo_sol_var_count(const SolImpl* s) { return s->model.var_count(); }

// Points into s; valid only while s lives.
VEXO_API const ModelImpl* vexo_sol_model(const SolImpl* s) { return &s->model; }

VEXO_API bool vexo_sol_has(const SolImpl* s, uint32_t id) { return s->model.has(id); }

// The bit words belong to s and are lent to the caller.
VEXO_API const uint64_t* vexo_sol_bits(const SolImpl* s) { return s->bits(); }

VEXO_API uint32_t vexo_sol_model_var(const SolImpl* s, uint32_t i) { return s->model_var(i); }

// Hands s's bits to out through steal_bits; the vector is a C++ type, so only C++ callers can use
// this entry.
VEXO_API void vexo_sol_steal_bits(SolImpl* s, std::vector<uint64_t>* out) { s->steal_bits(out); }

VEXO_API const char* vexo_sol_str(const SolImpl* s) {
  // Per-thread buffer, valid until the next vexo_sol_str call on the same thread.
  static thread_local std::string buf;
  buf = s->str();
  return buf.c_str();
}
