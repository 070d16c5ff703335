// Element-wise simplification: one engine of the core applied to every
// element, each result a new expression in its own slot (par_for, so large
// lists run on the workers with the engines' own parallel loops nested).
#pragma once
#include <cstdint>
#include <memory>

#include "arrays/array_impl.hpp"
#include "arrays/elementwise.hpp"

namespace vexo::array {

// dst[i] = engine(*src[i]) as a new expression; dst's old pointers are not
// freed, so src and dst may be one list (or overlap: src is read as it
// stood before the call).
template <class Engine>
void simplify_each(const ExprImpl* const* src, ExprImpl** dst, uint64_t n, Engine engine) {
  produce(dst, n, [&](ExprRef e) { return engine(*e.e); }, each(src));
}

// A new Expr array of a's shape holding every element, taken as an
// expression, simplified.
template <class Engine>
std::unique_ptr<ArrayImpl> simplify_array(const ArrayImpl& a, Engine engine) {
  const std::unique_ptr<ArrayImpl> e = a.to_expr();
  auto out = ArrayImpl::make(ArrayKind::Expr, a.shape);
  simplify_each(e->exprs.data(), out->exprs.data(), e->exprs.size(), engine);
  return out;
}

}  // namespace vexo::array
