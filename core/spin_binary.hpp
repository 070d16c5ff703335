// Conversion of expressions between spin variables (s in {-1, +1}) and
// binary variables (x in {0, 1}), linked by s = 2x - 1 and sharing ids. Each
// term expands into the product of its literals' images, the images are
// summed unmerged and the sum is simplified once under the target rules;
// binary to spin scales by 2^D (D the largest degree) to keep integers.
#pragma once

#include <cstdint>

#include "core/expr_impl.hpp"

namespace vexo {

// acc += c * prod(2*l - 1) over t's literals l (negation bits kept, to be
// resolved by the binary rules).
void spin_term_to_binary(ExprImpl& acc, const TermImpl& t);
// acc += c * 2^(max_degree - d) * prod(1 + l) over t's d literals
// (max_degree >= d).
void binary_term_to_spin(uint32_t max_degree, ExprImpl& acc, const TermImpl& t);

// e read as a spin polynomial, with every s replaced by 2x - 1, simplified
// as binary. e is only read.
ExprImpl expr_spin_to_binary(const ExprImpl& e);
// 2^D times e read as a binary polynomial with every x replaced by
// (s + 1)/2, simplified as spin; D is the largest degree of e's terms,
// zero-coefficient further terms included. e is only read.
ExprImpl expr_binary_to_spin(const ExprImpl& e);

}  // namespace vexo
