// C entry points of the expression family (vexo_expr_*).
#include <memory>

#include "core/evaluation.hpp"
#include "core/expr_impl.hpp"
#include "core/expr_scale.hpp"
#include "core/model_impl.hpp"
#include "core/simplify.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::to_energy;

VEXO_API ExprImpl* vexo_expr_mul_expr(const ExprImpl* a, const ExprImpl* b) { return new ExprImpl(a->mul(*b)); }

VEXO_API ExprImpl* vexo_expr_sqr(const ExprImpl* e) { return new ExprImpl(e->sqr()); }

VEXO_API void vexo_expr_imul_expr(ExprImpl* a, const ExprImpl* b) { *a = a->mul(*b); }

VEXO_API void vexo_expr_imul_int(ExprImpl* e, const vexo_abi_bigint* k) { e->imul_int(to_energy(*k)); }

VEXO_API ExprImpl* vexo_expr_clone_mul_int(const ExprImpl* e, const vexo_abi_bigint* k) {
  auto copy = std::make_unique<ExprImpl>(*e);
  copy->imul_int(to_energy(*k));
  return copy.release();
}

VEXO_API void vexo_expr_imul_term_direct(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                         const int32_t* more) {
  vexo::expr_imul_term_direct(*e, to_energy(*c), static_cast<int32_t>(id0), static_cast<int32_t>(id1), more);
}

VEXO_API void vexo_expr_idiv_int(ExprImpl* e, const vexo_abi_bigint* k) { e->idiv_int(to_energy(*k)); }

VEXO_API void vexo_expr_gcd(const ExprImpl* e, vexo_abi_bigint* out) { vexo::write_out(out, vexo::expr_gcd(*e)); }

VEXO_API void vexo_expr_pos_sum(const ExprImpl* e, vexo_abi_bigint* out) {
  vexo::write_out(out, vexo::expr_pos_sum(*e));
}

VEXO_API void vexo_expr_neg_sum(const ExprImpl* e, vexo_abi_bigint* out) {
  vexo::write_out(out, vexo::expr_neg_sum(*e));
}

VEXO_API ExprImpl* vexo_expr_simplify(const ExprImpl* e) { return new ExprImpl(vexo::expr_simplify(*e)); }

VEXO_API ExprImpl* vexo_expr_simplify_as_binary(const ExprImpl* e) {
  return new ExprImpl(vexo::expr_simplify_as_binary(*e));
}

VEXO_API ExprImpl* vexo_expr_simplify_as_spin(const ExprImpl* e) {
  return new ExprImpl(vexo::expr_simplify_as_spin(*e));
}

VEXO_API void vexo_expr_eval_with_model(const ExprImpl* e, const ModelImpl* m, const uint64_t* words,
                                        vexo_abi_bigint* out) {
  vexo::write_out(out, vexo::expr_eval_with_model(*e, *m, words));
}

VEXO_API void vexo_expr_eval_map(const ExprImpl* e, const uint32_t* ids, const vexo_abi_bigint* const* values,
                                 uint64_t count, vexo_abi_bigint* out) {
  vexo::write_out(out, vexo::expr_eval_map(*e, ids, values, count));
}
