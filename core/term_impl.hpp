// A term: an unbounded coefficient times a product of literals, kept in the
// order they were put in (no sorting, no merging). The object behind the C
// term handles and the element type of every expression; the array layer
// stores terms by value and relies on their 48-byte layout.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "core/var_array.hpp"
#include "vexo/c/common.h"
#include "vexo/energy.hpp"

struct TermImpl {
  vexo::energy_t coeff;
  VarArray vars;

  TermImpl() = default;
  explicit TermImpl(vexo::energy_t c) : coeff(std::move(c)) {}
  TermImpl(vexo::energy_t c, VarArray v) : coeff(std::move(c)), vars(std::move(v)) {}
  // c times the literals ids[0..n).
  TermImpl(vexo::energy_t c, const uint32_t* ids, uint32_t n);
  TermImpl(const TermImpl&) = default;
  // Leaves the source with coefficient 0 and no literals.
  TermImpl(TermImpl&& other) noexcept;
  TermImpl& operator=(const TermImpl& other);
  TermImpl& operator=(TermImpl&& other) noexcept;
  ~TermImpl();

  uint32_t degree() const { return vars.degree(); }
  // a times b: coefficients multiplied, a's literals then b's.
  static TermImpl multiply(const TermImpl& a, const TermImpl& b);
  // t with its coefficient times k, same literals.
  static TermImpl scale(const TermImpl& t, const vexo::energy_t& k);
  // In place: coeff *= other.coeff, then other's literals appended. `other`
  // is read as it stood before the call, so it may be *this.
  void imul_term(const TermImpl& other);
  // Exact division of the coefficient; the term is unchanged on failure.
  void div_coeff(const vexo::energy_t& k);
  // "3*x*~y", "-x*y", "x", "0*x", "-5"; see term_impl.cpp.
  std::string str() const;
  void append_str(std::string& out) const;
};

static_assert(sizeof(TermImpl) == 48, "terms are stored by value as 48-byte records");
static_assert(std::is_nothrow_move_constructible_v<TermImpl>, "vectors of terms must move on growth");
