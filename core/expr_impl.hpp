// An expression: a constant, an inline first term that counts only while its
// coefficient is non-zero, and further terms in the order they were added.
// Nothing is merged or sorted on the way in; a single pushed term fills the
// first slot whenever it is empty, which fixes the visible term order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/term_impl.hpp"
#include "vexo/energy.hpp"

struct ExprImpl {
  vexo::energy_t constant;
  TermImpl first_term;  // present only while first_term.coeff != 0
  std::vector<TermImpl> rest_terms;

  ExprImpl() = default;
  // 1 * literal as the first term.
  explicit ExprImpl(uint32_t literal);
  // Deep copy; rest_terms is allocated at exactly the source's length.
  ExprImpl(const ExprImpl& other);
  // Takes everything; the source keeps constant 0 and no terms.
  ExprImpl(ExprImpl&& other) noexcept;
  ExprImpl& operator=(const ExprImpl& other);
  ExprImpl& operator=(ExprImpl&& other) noexcept;
  ~ExprImpl();

  // The creating forms: an empty expression, the terms pushed in order,
  // then the constant set.
  template <class... Terms>
  static ExprImpl build(vexo::energy_t k, Terms&&... terms) {
    ExprImpl e;
    (e.push_term(std::forward<Terms>(terms)), ...);
    e.constant = std::move(k);
    return e;
  }

  bool has_first() const { return !first_term.coeff.is_zero(); }
  uint64_t term_count() const { return rest_terms.size() + (has_first() ? 1 : 0); }
  // Term i in index order (the first term when present, then the further
  // terms); i must be below term_count(), which is not checked here.
  const TermImpl& term_at(size_t i) const;
  TermImpl& term_at(size_t i);
  // Pointers to the counted terms in index order, reserved to the count.
  std::vector<const TermImpl*> flat_term_ptrs() const;
  std::vector<TermImpl*> flat_term_ptrs();

  // Adds one term: into the first slot when it is absent (even a zero term,
  // which then stays uncounted), otherwise at the end of rest_terms.
  void push_term(const TermImpl& t);
  void push_term(TermImpl&& t);
  // Slot 0 is first_term, slot s >= 1 is rest_terms[s - 1] (must exist).
  void write_term(size_t slot, TermImpl&& t);

  void iadd_var(uint32_t literal);
  void isub_var(uint32_t literal);
  void isub_term(const TermImpl& t);
  // other may be *this: it is read as it stood before the call.
  void iadd_expr(const ExprImpl& other);
  void isub_expr(const ExprImpl& other);
  void negate();

  // Scaling and exact division of the constant and every coefficient; a
  // failed division throws and leaves the expression unchanged
  // (expr_scale.cpp).
  void imul_int(vexo::energy_t k);
  void idiv_int(vexo::energy_t k);
  // this * other and this^2 in their fixed slot layouts, unsimplified
  // (expr_product.cpp). other may be *this.
  ExprImpl mul(const ExprImpl& other) const;
  ExprImpl sqr() const;

  // Whether a counted term holds the variable of `literal` (negation bits
  // ignored on both sides).
  bool has(uint32_t literal) const;
  uint64_t term_count_degree(uint32_t degree) const;
  uint32_t max_degree() const;
  std::string str() const;
};
