// C entry points of expressions (vexo_expr_* of the additive, creating,
// copying, query, product, scaling, simplification and evaluation
// families). Consumed term handles are held by
// unique_ptr from the start of the call, so they end inside it whether the
// call succeeds or throws; adopted blocks are owned by a VarArray at once.
#include <memory>
#include <string>

#include "core/checked_index.hpp"
#include "core/checked_literal.hpp"
#include "core/evaluation.hpp"
#include "core/expr_impl.hpp"
#include "core/expr_scale.hpp"
#include "core/model_impl.hpp"
#include "core/simplify.hpp"
#include "core/spin_binary.hpp"
#include "core/substitution.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::checked_literal;
using vexo::checked_literals;
using vexo::to_energy;

namespace {
// Moves a built value onto the heap; the caller owns the returned handle and releases it with
// vexo_expr_destroy.
ExprImpl* hand_out(ExprImpl&& e) { return new ExprImpl(std::move(e)); }

template <class Op>
ExprImpl* clone_with(const ExprImpl* e, Op&& op) {
  // The copy is held by unique_ptr while op runs, so a throwing op frees the copy and leaves e
  // unchanged.
  auto r = std::make_unique<ExprImpl>(*e);
  op(*r);
  return r.release();
}

// Casts the two ids to int32_t for VarArray::adopt; the returned VarArray owns the block more from
// then on.
VarArray adopt(uint32_t id0, uint32_t id1, int32_t* more) {
  return VarArray::adopt(static_cast<int32_t>(id0), static_cast<int32_t>(id1), more);
}

// Writes out the term's three variable slots; more is the term's own block, lent rather than
// handed over.
void write_slots(const VarArray& v, uint32_t* id0, uint32_t* id1, int32_t** more) {
  *id0 = static_cast<uint32_t>(v.id0);
  *id1 = static_cast<uint32_t>(v.id1);
  *more = v.more;  // borrowed
}
}  // namespace

// Creating.

VEXO_API ExprImpl* vexo_expr_create(void) { return new ExprImpl(); }

// An expression that holds only the constant k and no terms.
VEXO_API ExprImpl* vexo_expr_create_int(const vexo_abi_bigint* k) { return hand_out(ExprImpl::build(to_energy(*k))); }

VEXO_API ExprImpl* vexo_expr_create_var(uint32_t x) {
  return new ExprImpl(checked_literal("vexo_expr_create_var", x));
}

VEXO_API ExprImpl* vexo_expr_create_term(TermImpl* t, int32_t move) {
  // When move is nonzero, consumed deletes t on return, after its contents have been moved into
  // the expression. When move is zero, t is copied and stays the caller's.
  std::unique_ptr<TermImpl> consumed(move != 0 ? t : nullptr);
  return hand_out(ExprImpl::build(0, move != 0 ? std::move(*t) : TermImpl(*t)));
}

VEXO_API ExprImpl* vexo_expr_create_raw_term(const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n,
                                             const vexo_abi_bigint* k) {
  // The term is built from the pointer that checked_literals returns, after every id has passed
  // the check.
  const uint32_t* lits = checked_literals("vexo_expr_create_raw_term", ids, n);
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(to_energy(*c), lits, n)));
}

VEXO_API ExprImpl* vexo_expr_create_move_term(const vexo_abi_bigint* c, uint32_t id0, uint32_t id1, int32_t* more,
                                              const vexo_abi_bigint* k) {
  // vars owns the block before any conversion or build runs, so the block is freed even if one of
  // them throws.
  VarArray vars = adopt(id0, id1, more);
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(to_energy(*c), std::move(vars))));
}

VEXO_API ExprImpl* vexo_expr_create_add_var_var(uint32_t x, uint32_t y) {
  // Both literals are checked before either term is built; each becomes a term with coefficient 1.
  checked_literal("vexo_expr_create_add_var_var", x);
  checked_literal("vexo_expr_create_add_var_var", y);
  return hand_out(ExprImpl::build(0, TermImpl(1, &x, 1), TermImpl(1, &y, 1)));
}

VEXO_API ExprImpl* vexo_expr_create_add_var_int(uint32_t x, const vexo_abi_bigint* k) {
  checked_literal("vexo_expr_create_add_var_int", x);
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(1, &x, 1)));
}

VEXO_API ExprImpl* vexo_expr_create_sub_int_var(const vexo_abi_bigint* k, uint32_t x) {
  checked_literal("vexo_expr_create_sub_int_var", x);
  // k minus x, built as the constant k plus the term -1·x.
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(-1, &x, 1)));
}

VEXO_API ExprImpl* vexo_expr_create_add_term_int(const TermImpl* t, const vexo_abi_bigint* k) {
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(*t)));
}

VEXO_API ExprImpl* vexo_expr_create_sub_int_term(const vexo_abi_bigint* k, const TermImpl* t) {
  // Negates a copy of t's coefficient and keeps t's variables; t itself is unchanged.
  return hand_out(ExprImpl::build(to_energy(*k), TermImpl(-t->coeff, t->vars)));
}

VEXO_API ExprImpl* vexo_expr_create_add_term_term(const TermImpl* t1, const TermImpl* t2) {
  return hand_out(ExprImpl::build(0, TermImpl(*t1), TermImpl(*t2)));
}

VEXO_API ExprImpl* vexo_expr_create_add_term_term_ml(TermImpl* t1, const TermImpl* t2) {
  // t1 is consumed and t2 is only borrowed; first deletes t1 on return or throw.
  std::unique_ptr<TermImpl> first(t1);
  TermImpl second(*t2);  // before t1 is emptied: t2 may be the same handle
  return hand_out(ExprImpl::build(0, std::move(*first), std::move(second)));
}

VEXO_API ExprImpl* vexo_expr_create_add_term_term_mm(TermImpl* t1, TermImpl* t2) {
  // The same handle twice is destroyed once, its term added twice.
  std::unique_ptr<TermImpl> first(t1), second(t2 == t1 ? nullptr : t2);
  // When both handles are the same, the copy is taken from *first before it is moved from, so both
  // summands carry the same term.
  TermImpl b = second ? std::move(*second) : TermImpl(*first);
  return hand_out(ExprImpl::build(0, std::move(*first), std::move(b)));
}

VEXO_API ExprImpl* vexo_expr_create_add_term_var(const TermImpl* t, uint32_t x) {
  checked_literal("vexo_expr_create_add_term_var", x);
  return hand_out(ExprImpl::build(0, TermImpl(*t), TermImpl(1, &x, 1)));
}

VEXO_API ExprImpl* vexo_expr_create_sub_term_term(const TermImpl* t1, const TermImpl* t2) {
  return hand_out(ExprImpl::build(0, TermImpl(*t1), TermImpl(-t2->coeff, t2->vars)));
}

VEXO_API ExprImpl* vexo_expr_create_add_raw_terms(const vexo_abi_bigint* c1, const uint32_t* ids1, uint32_t count1,
                                                  const vexo_abi_bigint* c2, const uint32_t* ids2, uint32_t count2) {
  // Both id lists are checked before either term is built, so a bad id in the second list leaves
  // nothing half built.
  checked_literals("vexo_expr_create_add_raw_terms", ids1, count1);
  checked_literals("vexo_expr_create_add_raw_terms", ids2, count2);
  return hand_out(ExprImpl::build(0, TermImpl(to_energy(*c1), ids1, count1), TermImpl(to_energy(*c2), ids2, count2)));
}

// Copying.

VEXO_API ExprImpl* vexo_expr_clone(const ExprImpl* e) { return new ExprImpl(*e); }

VEXO_API ExprImpl* vexo_expr_clone_add_term(const ExprImpl* e, const TermImpl* t) {
  // Works on the copy only; e is unchanged.
  return clone_with(e, [&](ExprImpl& r) { r.push_term(*t); });
}

VEXO_API ExprImpl* vexo_expr_clone_sub_term(const ExprImpl* e, const TermImpl* t) {
  return clone_with(e, [&](ExprImpl& r) { r.isub_term(*t); });
}

VEXO_API ExprImpl* vexo_expr_clone_add_var(const ExprImpl* e, uint32_t x) {
  checked_literal("vexo_expr_clone_add_var", x);
  return clone_with(e, [&](ExprImpl& r) { r.iadd_var(x); });
}

VEXO_API ExprImpl* vexo_expr_clone_sub_var(const ExprImpl* e, uint32_t x) {
  checked_literal("vexo_expr_clone_sub_var", x);
  return clone_with(e, [&](ExprImpl& r) { r.isub_var(x); });
}

VEXO_API ExprImpl* vexo_expr_clone_add_int(const ExprImpl* e, const vexo_abi_bigint* k) {
  return clone_with(e, [&](ExprImpl& r) { r.constant += to_energy(*k); });
}

VEXO_API ExprImpl* vexo_expr_clone_sub_int(const ExprImpl* e, const vexo_abi_bigint* k) {
  return clone_with(e, [&](ExprImpl& r) { r.constant -= to_energy(*k); });
}

VEXO_API ExprImpl* vexo_expr_clone_add_expr(const ExprImpl* e1, const ExprImpl* e2) {
  // The copy is taken from e1 and e2 is read from its original, so passing the same expression as
  // e1 and e2 adds its own terms once.
  return clone_with(e1, [&](ExprImpl& r) { r.iadd_expr(*e2); });
}

VEXO_API ExprImpl* vexo_expr_clone_sub_expr(const ExprImpl* e1, const ExprImpl* e2) {
  return clone_with(e1, [&](ExprImpl& r) { r.isub_expr(*e2); });
}

// In place.

VEXO_API void vexo_expr_iadd_var(ExprImpl* e, uint32_t x) { e->iadd_var(checked_literal("vexo_expr_iadd_var", x)); }

// The literal is checked before e is touched, so a rejected id leaves e unchanged.
VEXO_API void vexo_expr_isub_var(ExprImpl* e, uint32_t x) { e->isub_var(checked_literal("vexo_expr_isub_var", x)); }

VEXO_API void vexo_expr_iadd_term(ExprImpl* e, const TermImpl* t) { e->push_term(*t); }

VEXO_API void vexo_expr_iadd_term_move(ExprImpl* e, TermImpl* t) {
  // consumed deletes the emptied handle when the call returns or throws.
  std::unique_ptr<TermImpl> consumed(t);
  e->push_term(std::move(*consumed));
}

VEXO_API void vexo_expr_isub_term(ExprImpl* e, const TermImpl* t) { e->isub_term(*t); }

VEXO_API void vexo_expr_iadd_raw_term(ExprImpl* e, const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n) {
  const uint32_t* lits = checked_literals("vexo_expr_iadd_raw_term", ids, n);
  // Pushes a term built from the checked literals; the caller keeps ids.
  e->push_term(TermImpl(to_energy(*c), lits, n));
}

VEXO_API void vexo_expr_isub_raw_term(ExprImpl* e, const vexo_abi_bigint* c, const uint32_t* ids, uint32_t n) {
  const uint32_t* lits = checked_literals("vexo_expr_isub_raw_term", ids, n);
  // Same as adding, with the converted coefficient negated before the term is built.
  e->push_term(TermImpl(-to_energy(*c), lits, n));
}

VEXO_API void vexo_expr_iadd_move_term(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                       int32_t* more) {
  // The block is owned by vars before the coefficient is converted, so it is freed if anything
  // later throws.
  VarArray vars = adopt(id0, id1, more);
  e->push_term(TermImpl(to_energy(*c), std::move(vars)));
}

VEXO_API void vexo_expr_isub_move_term(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                       int32_t* more) {
  // Taking the block over is the same, for the caller, as pushing a copy
  // and freeing it: either way it is gone when the call returns.
  VarArray vars = adopt(id0, id1, more);
  e->push_term(TermImpl(-to_energy(*c), std::move(vars)));
}

// Touches only the constant; the terms are unchanged.
VEXO_API void vexo_expr_iadd_int(ExprImpl* e, const vexo_abi_bigint* k) { e->constant += to_energy(*k); }

VEXO_API void vexo_expr_isub_int(ExprImpl* e, const vexo_abi_bigint* k) { e->constant -= to_energy(*k); }

VEXO_API void vexo_expr_iadd_expr(ExprImpl* e1, const ExprImpl* e2) { e1->iadd_expr(*e2); }

VEXO_API void vexo_expr_isub_expr(ExprImpl* e1, const ExprImpl* e2) { e1->isub_expr(*e2); }

VEXO_API void vexo_expr_negate(ExprImpl* e) { e->negate(); }

// Deleting a null handle does nothing.
VEXO_API void vexo_expr_destroy(ExprImpl* e) { delete e; }

// Queries.

VEXO_API uint64_t vexo_expr_term_count(const ExprImpl* e) { return e->term_count(); }

VEXO_API TermImpl* vexo_expr_term_at(ExprImpl* e, uint64_t i) {
  // checked_index rejects i ≥ term_count. The result points into e's own term list and is not a
  // new handle.
  return &e->term_at(vexo::checked_index("vexo_expr_term_at", i, e->term_count()));
}

VEXO_API void vexo_expr_term_at_data(const ExprImpl* e, uint64_t i, vexo_abi_bigint* coeff, uint32_t* id0,
                                     uint32_t* id1, int32_t** more) {
  // The coefficient is written to coeff, and the variable slots are lent from e's term.
  const TermImpl& t = e->term_at(vexo::checked_index("vexo_expr_term_at_data", i, e->term_count()));
  vexo::write_out(coeff, t.coeff);
  write_slots(t.vars, id0, id1, more);
}

VEXO_API void vexo_expr_constant(const ExprImpl* e, vexo_abi_bigint* out) { vexo::write_out(out, e->constant); }

// Turns the bool into 1 or 0 for C callers.
VEXO_API int vexo_expr_has(const ExprImpl* e, uint32_t x) { return e->has(x) ? 1 : 0; }

VEXO_API uint64_t vexo_expr_term_count_degree(const ExprImpl* e, uint32_t degree) {
  return e->term_count_degree(degree);
}

VEXO_API uint32_t vexo_expr_max_degree(const ExprImpl* e) { return e->max_degree(); }

VEXO_API const char* vexo_expr_str(const ExprImpl* e) {
  // The text lives in a per-thread buffer, so it stays valid only until the next vexo_expr_str
  // call on the same thread.
  static thread_local std::string buf;
  buf = e->str();
  return buf.c_str();
}

// Products, scaling, division, coefficient statistics and simplification.
VEXO_API ExprImpl* vexo_expr_mul_expr(const ExprImpl* a, const ExprImpl* b) { return new ExprImpl(a->mul(*b)); }

VEXO_API ExprImpl* vexo_expr_sqr(const ExprImpl* e) { return new ExprImpl(e->sqr()); }

// The product of a and b is formed in full before it is assigned to *a, so b may be a itself.
VEXO_API void vexo_expr_imul_expr(ExprImpl* a, const ExprImpl* b) { *a = a->mul(*b); }

VEXO_API void vexo_expr_imul_int(ExprImpl* e, const vexo_abi_bigint* k) { e->imul_int(to_energy(*k)); }

VEXO_API ExprImpl* vexo_expr_clone_mul_int(const ExprImpl* e, const vexo_abi_bigint* k) {
  // The copy is held by unique_ptr while imul_int runs, so a throw frees it.
  auto copy = std::make_unique<ExprImpl>(*e);
  copy->imul_int(to_energy(*k));
  return copy.release();
}

VEXO_API void vexo_expr_imul_term_direct(ExprImpl* e, const vexo_abi_bigint* c, uint32_t id0, uint32_t id1,
                                         const int32_t* more) {
  // more is only read here, never adopted; the caller keeps its block.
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

// Each simplification builds a new expression and leaves e unchanged.
VEXO_API ExprImpl* vexo_expr_simplify(const ExprImpl* e) { return new ExprImpl(vexo::expr_simplify(*e)); }

VEXO_API ExprImpl* vexo_expr_simplify_as_binary(const ExprImpl* e) {
  return new ExprImpl(vexo::expr_simplify_as_binary(*e));
}

VEXO_API ExprImpl* vexo_expr_simplify_as_spin(const ExprImpl* e) {
  return new ExprImpl(vexo::expr_simplify_as_spin(*e));
}

VEXO_API void vexo_expr_eval_with_model(const ExprImpl* e, const ModelImpl* m, const uint64_t* words,
                                        vexo_abi_bigint* out) {
  // words is read against m's variables, and the value is written to out.
  vexo::write_out(out, vexo::expr_eval_with_model(*e, *m, words));
}

VEXO_API void vexo_expr_eval_map(const ExprImpl* e, const uint32_t* ids, const vexo_abi_bigint* const* values,
                                 uint64_t count, vexo_abi_bigint* out) {
  // ids and values are parallel arrays of count entries.
  vexo::write_out(out, vexo::expr_eval_map(*e, ids, values, count));
}

VEXO_API ExprImpl* vexo_expr_spin_to_binary(const ExprImpl* e) { return hand_out(vexo::expr_spin_to_binary(*e)); }

VEXO_API ExprImpl* vexo_expr_binary_to_spin(const ExprImpl* e) { return hand_out(vexo::expr_binary_to_spin(*e)); }

VEXO_API ExprImpl* vexo_expr_replace(const ExprImpl* e, const uint32_t* keys, ExprImpl* const* exprs,
                                     uint64_t count) {
  // keys and exprs are parallel arrays of count entries; the substitution is applied to e and the
  // result handed out as a new expression.
  return hand_out(vexo::Substitution(keys, exprs, count).apply(*e));
}
