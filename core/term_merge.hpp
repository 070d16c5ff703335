// The last step of every simplification: a flat list of monomials and a
// constant become the canonical expression (equal monomials added, zero
// sums dropped, literal-free monomials folded into the constant, terms in
// simplified_term_less order).
#pragma once

#include <vector>

#include "core/expr_impl.hpp"
#include "core/simplified_term.hpp"
#include "vexo/energy.hpp"

namespace vexo {

// Sorts `terms` in place and consumes them (the caller discards them
// afterwards: they may be left moved-from, or released) and returns the
// merged expression. The result depends
// only on the multiset of records and the constant, never on the worker
// count.
ExprImpl merge_terms(std::vector<SimplifiedTerm>& terms, energy_t constant);

}  // namespace vexo
