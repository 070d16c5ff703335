// Scaling of an expression by a raw term, and statistics over its
// coefficients: their gcd and the bounds of its value on 0/1 assignments.
// (Integer scaling and exact division are ExprImpl::imul_int/idiv_int.)
#pragma once

#include <cstdint>

#include "core/expr_impl.hpp"
#include "vexo/energy.hpp"

namespace vexo {

// e = e * (c times the literals id0, id1 and the -1-ended list `more`,
// which is only read).
void expr_imul_term_direct(ExprImpl& e, const energy_t& c, int32_t id0, int32_t id1, const int32_t* more);
// Non-negative gcd of the constant and every counted coefficient; 0 when
// all of them are 0.
energy_t expr_gcd(const ExprImpl& e);
// Constant plus the positive (negative) coefficients of the binary-
// simplified e: the largest (smallest) value e can take on 0/1 variables
// is at most (at least) this.
energy_t expr_pos_sum(const ExprImpl& e);
energy_t expr_neg_sum(const ExprImpl& e);

}  // namespace vexo
