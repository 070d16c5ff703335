// C entry points of integer variables (vexo_varint_*, vexo_comp_coeffs*).
#include "core/checked_literal.hpp"
#include "core/expr_impl.hpp"
#include "core/var_int_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

VEXO_API VarIntImpl* vexo_varint_create(const char* name, const vexo_abi_bigint* min, const vexo_abi_bigint* max,
                                        ExprImpl** out_expr) {
  // v is held by unique_ptr while the expression is built, so a throw frees it, and *out_expr is
  // written only when building succeeds.
  auto v = std::make_unique<VarIntImpl>(name, vexo::to_energy(*min), vexo::to_energy(*max));
  *out_expr = new ExprImpl(v->build_expr());
  return v.release();
}

VEXO_API VarIntImpl* vexo_varint_create_with_vars(const char* name, const vexo_abi_bigint* min,
                                                  const vexo_abi_bigint* max, const vexo_abi_bigint* coeffs,
                                                  const uint32_t* ids, uint64_t n, ExprImpl** out_expr) {
  // The ids are checked before the integer variable is built, and the returned pointer is the one
  // used.
  const uint32_t* checked = vexo::checked_literals("vexo_varint_create_with_vars", ids, n);
  // with_vars hands back an owner whose release, below, passes v to the caller only after
  // *out_expr is set.
  auto v = VarIntImpl::with_vars(name, vexo::to_energy(*min), vexo::to_energy(*max), coeffs, checked, n);
  *out_expr = new ExprImpl(v->build_expr());
  return v.release();
}

// A deep copy of v; the caller destroys both separately.
VEXO_API VarIntImpl* vexo_varint_clone(const VarIntImpl* v) { return new VarIntImpl(*v); }

VEXO_API void vexo_varint_destroy(VarIntImpl* v) { delete v; }

VEXO_API uint64_t vexo_varint_var_count(const VarIntImpl* v) { return v->var_count(); }

VEXO_API uint32_t vexo_varint_var(const VarIntImpl* v, uint64_t i) { return v->var(i); }

VEXO_API void vexo_varint_min(const VarIntImpl* v, vexo_abi_bigint* out) { vexo::write_out(out, v->min); }

VEXO_API void vexo_varint_max(const VarIntImpl* v, vexo_abi_bigint* out) { vexo::write_out(out, v->max); }

VEXO_API void vexo_varint_coeff(const VarIntImpl* v, uint64_t i, vexo_abi_bigint* out) {
  vexo::write_out(out, v->coeff(i));
}

// Returns display_name's text as it is, with no per-thread copy.
VEXO_API const char* vexo_varint_name(const VarIntImpl* v) { return v->display_name(); }

VEXO_API uint64_t vexo_comp_coeffs_count(const vexo_abi_bigint* min, const vexo_abi_bigint* max) {
  // Builds the full coefficient list for the bounds only to report its length.
  return VarIntImpl::coefficients(vexo::to_energy(*min), vexo::to_energy(*max)).size();
}

VEXO_API void vexo_comp_coeffs(const vexo_abi_bigint* min, const vexo_abi_bigint* max, vexo_abi_bigint* out) {
  // Writes the coefficients for the bounds into out; vexo_comp_coeffs_count gives the length of
  // coefficients for the same bounds.
  VarIntImpl::write_coefficients(vexo::to_energy(*min), vexo::to_energy(*max), out);
}

VEXO_API uint64_t vexo_varint_decompose(const VarIntImpl* v, const vexo_abi_bigint* value, uint32_t* ids_out,
                                        vexo_abi_bigint* bits_out) {
  // Returns what decompose_into returns, after it fills ids_out and bits_out for value.
  return v->decompose_into(vexo::to_energy(*value), ids_out, bits_out);
}
