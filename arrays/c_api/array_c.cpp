// C entry points that create arrays, query their kind and shape, read and
// replace single elements, copy, destroy and print them. Every creator is
// ArrayImpl::build with a per-slot fill; setters build the new element
// before the old one is destroyed.
#include <string>

#include "arrays/array_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::array::replace_slot;
using K = ArrayKind;

VEXO_API ArrayImpl* vexo_ary_create_var(const uint32_t* literals, const uint64_t* shape, uint64_t ndim) {
  // literals must hold one value per element, in flat order.
  return ArrayImpl::build(K::Var, shape, ndim, [&](ArrayImpl& a, uint64_t i) { a.vars[i] = literals[i]; });
}

VEXO_API ArrayImpl* vexo_ary_create_var_unnamed(const uint64_t* shape, uint64_t ndim) {
  // Each slot gets its own vexo_new_var(nullptr) result, taken in flat order.
  return ArrayImpl::build(K::Var, shape, ndim, [](ArrayImpl& a, uint64_t i) { a.vars[i] = vexo_new_var(nullptr); });
}

VEXO_API ArrayImpl* vexo_ary_create_var_named(const char* name, const uint64_t* shape, uint64_t ndim) {
  auto a = ArrayImpl::make(K::Var, shape, ndim);  // sized and checked before anything is registered
  const uint32_t first = vexo_new_var_array(name, shape, ndim);
  // Element i gets first + i, so the variables registered by vexo_new_var_array are taken to be
  // numbered consecutively from first.
  for (uint64_t i = 0; i < a->vars.size(); ++i) a->vars[i] = first + static_cast<uint32_t>(i);
  return a.release();
}

VEXO_API ArrayImpl* vexo_ary_create_expr(ExprImpl* const* exprs, const uint64_t* shape, uint64_t ndim) {
  // Each element is a new copy, so the caller keeps its own expressions.
  return ArrayImpl::build(K::Expr, shape, ndim,
                          [&](ArrayImpl& a, uint64_t i) { a.exprs[i] = new ExprImpl(*exprs[i]); });
}

VEXO_API ArrayImpl* vexo_ary_create_expr_zero(const uint64_t* shape, uint64_t ndim) {
  // Each slot is a default-constructed expression.
  return ArrayImpl::build(K::Expr, shape, ndim, [](ArrayImpl& a, uint64_t i) { a.exprs[i] = new ExprImpl(); });
}

VEXO_API ArrayImpl* vexo_ary_create_term(TermImpl* const* terms, const uint64_t* shape, uint64_t ndim) {
  return ArrayImpl::build(K::Term, shape, ndim,
                          [&](ArrayImpl& a, uint64_t i) { a.terms[i] = new TermImpl(*terms[i]); });
}

VEXO_API ArrayImpl* vexo_ary_create_coeff(const int32_t* values, const uint64_t* shape, uint64_t ndim) {
  return ArrayImpl::build(K::Coeff, shape, ndim, [&](ArrayImpl& a, uint64_t i) { a.coeffs[i] = values[i]; });
}

VEXO_API ArrayImpl* vexo_ary_create_coeff_zero(const uint64_t* shape, uint64_t ndim) {
  // No fill runs: the coefficients stay as make leaves them.
  return ArrayImpl::make(K::Coeff, shape, ndim).release();
}

VEXO_API ArrayImpl* vexo_ary_create_exprexpr(ExprImpl* const* penalties, ExprImpl* const* bodies, const uint64_t* shape,
                                             uint64_t ndim) {
  // Each element owns two copies: the penalty in exprs[i] and the body in bodies[i].
  return ArrayImpl::build(K::ExprExpr, shape, ndim, [&](ArrayImpl& a, uint64_t i) {
    a.exprs[i] = new ExprImpl(*penalties[i]);
    a.bodies[i] = new ExprImpl(*bodies[i]);
  });
}

VEXO_API ArrayImpl* vexo_ary_create_varint(VarIntImpl* const* varints, ExprImpl* const* exprs, const uint64_t* shape,
                                           uint64_t ndim) {
  // varints[i] and exprs[i] are filled as a pair for each element.
  return ArrayImpl::build(K::VarInt, shape, ndim, [&](ArrayImpl& a, uint64_t i) {
    a.varints[i] = new VarIntImpl(*varints[i]);
    a.exprs[i] = new ExprImpl(*exprs[i]);
  });
}

// The kind's enum value, passed through unchanged.
VEXO_API int32_t vexo_ary_type(const ArrayImpl* a) { return static_cast<int32_t>(a->kind); }
VEXO_API uint64_t vexo_ary_ndim(const ArrayImpl* a) { return a->ndim(); }
VEXO_API uint64_t vexo_ary_total(const ArrayImpl* a) { return a->total(); }
// An axis past the last one gives 0 instead of reading outside the shape.
VEXO_API uint64_t vexo_ary_shape_at(const ArrayImpl* a, uint64_t d) { return d < a->ndim() ? a->shape[d] : 0; }
// Points into a's shape storage, so it is only valid while a lives.
VEXO_API const uint64_t* vexo_ary_shape(const ArrayImpl* a) { return a->shape.data(); }

// None of the getters or setters below check i against the element count.
VEXO_API uint32_t vexo_ary_get_var(const ArrayImpl* a, uint64_t i) { return a->vars[i]; }
VEXO_API void vexo_ary_set_var(ArrayImpl* a, uint64_t i, uint32_t literal) { a->vars[i] = literal; }
// Borrowed: the array keeps ownership.
VEXO_API const ExprImpl* vexo_ary_get_expr_ref(const ArrayImpl* a, uint64_t i) { return a->exprs[i]; }
// The slot's address, so the caller can read the element or put a different expression in its
// place.
VEXO_API ExprImpl** vexo_ary_get_expr_ptr(ArrayImpl* a, uint64_t i) { return &a->exprs[i]; }
// A new copy that the caller owns.
VEXO_API ExprImpl* vexo_ary_get_expr(const ArrayImpl* a, uint64_t i) { return new ExprImpl(*a->exprs[i]); }
// Reads exprs[i], the same slot as vexo_ary_get_expr.
VEXO_API ExprImpl* vexo_ary_get_varint_expr(const ArrayImpl* a, uint64_t i) { return vexo_ary_get_expr(a, i); }

VEXO_API void vexo_ary_set_expr(ArrayImpl* a, uint64_t i, const ExprImpl* e) {
  // The copy is made before the old element is released, so e may point at the element being
  // replaced.
  replace_slot(a->exprs[i], new ExprImpl(*e));
}

// Takes ownership of e without copying it.
VEXO_API void vexo_ary_set_expr_move(ArrayImpl* a, uint64_t i, ExprImpl* e) { replace_slot(a->exprs[i], e); }

VEXO_API ExprImpl* vexo_ary_get_exprexpr_body(const ArrayImpl* a, uint64_t i) { return new ExprImpl(*a->bodies[i]); }
VEXO_API TermImpl* vexo_ary_get_term(const ArrayImpl* a, uint64_t i) { return new TermImpl(*a->terms[i]); }

VEXO_API void vexo_ary_set_term(ArrayImpl* a, uint64_t i, const TermImpl* t) {
  replace_slot(a->terms[i], new TermImpl(*t));
}

VEXO_API void vexo_ary_get_coeff(const ArrayImpl* a, uint64_t i, vexo_abi_bigint* out) {
  vexo::write_out(out, a->coeffs[i]);
}

VEXO_API void vexo_ary_set_coeff(ArrayImpl* a, uint64_t i, const vexo_abi_bigint* k) {
  // The bigint is converted with to_energy before it is stored.
  a->coeffs[i] = vexo::to_energy(*k);
}

VEXO_API VarIntImpl* vexo_ary_get_varint(const ArrayImpl* a, uint64_t i) { return new VarIntImpl(*a->varints[i]); }

VEXO_API ArrayImpl* vexo_ary_clone(const ArrayImpl* a) { return a->clone().release(); }
// As with delete, a null handle does nothing.
VEXO_API void vexo_ary_destroy(ArrayImpl* a) { delete a; }

VEXO_API const char* vexo_ary_str(const ArrayImpl* a) {
  // The text lives in a per-thread buffer: the pointer stays valid until this thread's next
  // vexo_ary_str call, and the caller must not free it.
  static thread_local std::string buf;
  buf = a->str();
  return buf.c_str();
}
