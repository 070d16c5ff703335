// The three simplification engines. Each reads an expression, turns every
// term into SimplifiedTerm records whose literals already have the rule
// set's final form, and hands them to merge_terms.
#pragma once

#include "core/expr_impl.hpp"

namespace vexo {

// Plain rules: literals sorted by literal key within a term (repeats kept,
// ~x right after x), equal monomials merged.
ExprImpl expr_simplify(const ExprImpl& e);
// Binary rules (values 0/1): x*x = x, x*~x = 0, and ~x = 1 - x in terms of
// one or two literals. Terms of three or more literals keep their negations.
ExprImpl expr_simplify_as_binary(const ExprImpl& e);
// Spin rules (values -1/+1): s*s = 1, ~s = -s.
ExprImpl expr_simplify_as_spin(const ExprImpl& e);

}  // namespace vexo
