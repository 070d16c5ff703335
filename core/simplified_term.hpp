// One monomial on its way through simplification: a literal list and a
// coefficient. The monomial order compares the number of literals first and
// then the literals by their key (the literal rotated left by one bit), so
// x0 < ~x0 < x1 < ~x1 < ... and no two different lists are equivalent.
#pragma once

#include <cstdint>
#include <utility>

#include "core/literal_list.hpp"
#include "vexo/energy.hpp"

namespace vexo {

// Variable v has key 2v, its negation 2v + 1; one-to-one over all literals.
inline uint32_t literal_key(uint32_t literal) { return (literal << 1) | (literal >> 31); }

struct SimplifiedTerm {
  // Four literals inline: terms of degree <= 4 (nearly all of them) cost no
  // allocation besides the record itself.
  using Ids = LiteralList;

  Ids ids;
  energy_t coeff;

  SimplifiedTerm() = default;
  SimplifiedTerm(uint32_t a, energy_t c) : coeff(std::move(c)) { ids.push_back(a); }
  SimplifiedTerm(uint32_t a, uint32_t b, energy_t c) : coeff(std::move(c)) {
    ids.push_back(a);
    ids.push_back(b);
  }
  // Records are only ever moved (the sort and the gathering step); a copy
  // of a whole record would be an accident.
  SimplifiedTerm(const SimplifiedTerm&) = delete;
  SimplifiedTerm& operator=(const SimplifiedTerm&) = delete;
  SimplifiedTerm(SimplifiedTerm&& other) noexcept : ids(std::move(other.ids)), coeff(std::move(other.coeff)) {}
  SimplifiedTerm& operator=(SimplifiedTerm&& other) noexcept {
    if (this != &other) {
      ids = std::move(other.ids);
      coeff = std::move(other.coeff);
    }
    return *this;
  }
  ~SimplifiedTerm() = default;
  // Found by the sort through ADL: swaps storage instead of three moves.
  friend void swap(SimplifiedTerm& a, SimplifiedTerm& b) noexcept {
    a.ids.swap(b.ids);
    a.coeff.swap(b.coeff);
  }
};

// Fewer literals first; equal lengths by literal key at the first
// difference. Equivalent exactly when the lists are identical.
__attribute__((always_inline)) inline bool simplified_term_less(const SimplifiedTerm& a, const SimplifiedTerm& b) {
  const size_t n = a.ids.size();
  if (n != b.ids.size()) return n < b.ids.size();
  const uint32_t* pa = a.ids.data();
  const uint32_t* pb = b.ids.data();
  for (size_t i = 0; i < n; ++i) {
    if (pa[i] != pb[i]) return literal_key(pa[i]) < literal_key(pb[i]);
  }
  return false;
}

}  // namespace vexo
