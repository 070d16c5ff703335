// C entry points of models (vexo_model_*) and the model energy.
#include "core/evaluation.hpp"
#include "core/expr_impl.hpp"
#include "core/model_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

// The new model is built from e, which is left unchanged.
VEXO_API ModelImpl* vexo_model_create(const ExprImpl* e) { return new ModelImpl(*e); }

VEXO_API void vexo_model_destroy(ModelImpl* m) { delete m; }

VEXO_API ModelImpl* vexo_model_clone(const ModelImpl* m) { return new ModelImpl(*m); }

VEXO_API uint64_t vexo_model_var_count(const ModelImpl* m) { return m->var_count(); }

VEXO_API uint32_t vexo_model_var(const ModelImpl* m, uint32_t i) { return m->var(i); }

VEXO_API bool vexo_model_has(const ModelImpl* m, uint32_t id) { return m->has(id); }

// Returns the stored max_degree field, with no scan of the terms.
VEXO_API uint32_t vexo_model_max_degree(const ModelImpl* m) { return m->max_degree; }

VEXO_API uint32_t vexo_model_term_count(const ModelImpl* m, uint32_t d) { return m->term_count(d); }

// The returned array belongs to m and is lent, not handed over.
VEXO_API const uint32_t* vexo_model_term_vars(const ModelImpl* m, uint32_t d) { return m->term_vars(d); }

// Lent like the term variables; valid while m lives unchanged.
VEXO_API const vexo::energy_t* vexo_model_coeff_array(const ModelImpl* m, uint32_t d) { return m->coeff_array(d); }

VEXO_API void vexo_model_constant(const ModelImpl* m, vexo_abi_bigint* out) { vexo::write_out(out, m->constant); }

VEXO_API void vexo_model_eval(const ModelImpl* m, const uint64_t* words, vexo_abi_bigint* out) {
  // model_energy evaluates m against the bit words, and the value is written to out.
  vexo::write_out(out, vexo::model_energy(*m, words));
}
