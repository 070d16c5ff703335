// C entry points of terms (vexo_term_*): thin wrappers over TermImpl.
#include <string>

#include "core/checked_index.hpp"
#include "core/checked_literal.hpp"
#include "core/term_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::to_energy;

// A term with coefficient c and no variables.
VEXO_API TermImpl* vexo_term_create(const vexo_abi_bigint* c) { return new TermImpl(to_energy(*c)); }

VEXO_API TermImpl* vexo_term_create_var(const vexo_abi_bigint* c, uint32_t x) {
  // The literal is checked first and then copied into the term as a one-variable list.
  const uint32_t lit = vexo::checked_literal("vexo_term_create_var", x);
  return new TermImpl(to_energy(*c), &lit, 1);
}

VEXO_API TermImpl* vexo_term_create_var_var(const vexo_abi_bigint* c, uint32_t a, uint32_t b) {
  // Builds the variable list through VarArray::of_pair; no check is made here on a or b.
  return new TermImpl(to_energy(*c), VarArray::of_pair(a, b));
}

VEXO_API TermImpl* vexo_term_create_vararray(const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                             const int32_t* more) {
  // more is const and only read through from_list, so the caller keeps its block.
  return new TermImpl(to_energy(*c), VarArray::from_list(static_cast<int32_t>(id0), static_cast<int32_t>(id1), more));
}

VEXO_API TermImpl* vexo_term_clone(const TermImpl* t) { return new TermImpl(*t); }

VEXO_API void vexo_term_destroy(TermImpl* t) { delete t; }

VEXO_API uint32_t vexo_term_degree(const TermImpl* t) { return t->degree(); }

VEXO_API uint32_t vexo_term_var_at(const TermImpl* t, uint32_t i) {
  // checked_index rejects i ≥ degree before the variable is read.
  return t->vars.at(static_cast<uint32_t>(vexo::checked_index("vexo_term_var_at", i, t->degree())));
}

VEXO_API void vexo_term_mul_var(TermImpl* t, uint32_t x) {
  // The literal is checked before it is pushed onto t's variables.
  vararray_push(t->vars, vexo::checked_literal("vexo_term_mul_var", x));
}

VEXO_API void vexo_term_mul_coeff(TermImpl* t, const vexo_abi_bigint* k) { t->coeff *= to_energy(*k); }

VEXO_API TermImpl* vexo_term_mul_term(const TermImpl* a, const TermImpl* b) {
  return new TermImpl(TermImpl::multiply(*a, *b));
}

// Changes a in place and returns the same handle, so no new term is allocated; b is only read.
VEXO_API TermImpl* vexo_term_mul_term_move(TermImpl* a, const TermImpl* b) {
  a->imul_term(*b);
  return a;
}

// Negates the coefficient in place through its backend.
VEXO_API void vexo_term_negate(TermImpl* t) { t->coeff.backend().negate(); }

// div_coeff divides the coefficient by the converted k.
VEXO_API void vexo_term_div_coeff(TermImpl* t, const vexo_abi_bigint* k) { t->div_coeff(to_energy(*k)); }

VEXO_API void vexo_term_coeff(const TermImpl* t, vexo_abi_bigint* out) { vexo::write_out(out, t->coeff); }

VEXO_API const char* vexo_term_str(const TermImpl* t) {
  // Per-thread buffer, valid until the next vexo_term_str call on the same thread.
  static thread_local std::string buf;
  buf = t->str();
  return buf.c_str();
}
