// The three evaluations: a model's energy on solution words, an expression's
// value on words laid out by a model, and an expression's value under a
// mapping of variable ids to integers (chunked over the workers for large
// expressions, one partial sum per chunk added up after the joins).
#pragma once

#include <cstdint>

#include "vexo/c/common.h"
#include "vexo/energy.hpp"

struct ExprImpl;
class ModelImpl;

namespace vexo {

// Constant plus the coefficients of the terms whose literals are all true;
// a negated literal is true when its bit is 0. `words` holds ceil(n/64)
// words and is not read when n = 0.
energy_t model_energy(const ModelImpl& m, const uint64_t* words);

// Zero-coefficient terms are skipped; a term with a variable outside the
// model adds nothing. The expression need not be simplified.
energy_t expr_eval_with_model(const ExprImpl& e, const ModelImpl& m, const uint64_t* words);

// Keys are stored as passed (a later duplicate wins) and looked up with bit
// 31 cleared, so a key with bit 31 set never matches. A negated literal
// contributes 1 - v. Every term, zero coefficient included, needs all its
// variables mapped, else std::runtime_error "eval: variable not found in
// mapping".
energy_t expr_eval_map(const ExprImpl& e, const uint32_t* ids, const abi_bigint* const* values, uint64_t count);

}  // namespace vexo
