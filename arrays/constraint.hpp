// Range and equality penalties: expressions that are 0 exactly when a
// constraint holds and at least 1 otherwise (for integer values). A range
// of more than two values gets binary slack variables named "{sN}" from
// the process-wide slack counter.
#pragma once
#include <cstdint>
#include <memory>

#include "arrays/array_impl.hpp"

namespace vexo::array {

// The penalty of lo <= f <= hi, unsimplified: (f - lo)^2 for one value,
// (f - lo)(f - hi) for two, else (f - S)(f - S - 1) with the slack
// S = lo + sum c_i y_i over [lo, hi - 1]. hi < lo raises
// std::invalid_argument before anything is registered.
ExprImpl between_penalty(const ExprImpl& f, const energy_t& lo, const energy_t& hi);
// out[i] = a new penalty of element i of a flat buffer (element type code
// 0, 1 or 2; any other code stands for the zero expression), in order on
// the caller's thread, the buffer read as it stood before the call. out's
// old pointers are not freed.
void between_each(const void* src, int code, const energy_t& lo, const energy_t& hi, ExprImpl** out, uint64_t n);
// An ExprExpr array of a's shape: penalties (B_i - k)^2 beside the bodies
// B_i, each element of a taken as an expression.
std::unique_ptr<ArrayImpl> eq_int(const ArrayImpl& a, const energy_t& k);

}  // namespace vexo::array
