// C entry points of element-wise simplification: the flat forms write new
// expressions into a caller's list, the handle forms return Expr arrays.
#include "arrays/array_simplify.hpp"
#include "core/simplify.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;

VEXO_API void vexo_array_simplify(ExprImpl* const* src, ExprImpl** dst, size_t n) {
  va::simplify_each(src, dst, n, vexo::expr_simplify);
}

VEXO_API void vexo_array_simplify_as_binary(ExprImpl* const* src, ExprImpl** dst, size_t n) {
  va::simplify_each(src, dst, n, vexo::expr_simplify_as_binary);
}

VEXO_API void vexo_array_simplify_as_spin(ExprImpl* const* src, ExprImpl** dst, size_t n) {
  va::simplify_each(src, dst, n, vexo::expr_simplify_as_spin);
}

VEXO_API ArrayImpl* vexo_ary_simplify(const ArrayImpl* a) {
  return va::simplify_array(*a, vexo::expr_simplify).release();
}

VEXO_API ArrayImpl* vexo_ary_simplify_as_binary(const ArrayImpl* a) {
  return va::simplify_array(*a, vexo::expr_simplify_as_binary).release();
}

VEXO_API ArrayImpl* vexo_ary_simplify_as_spin(const ArrayImpl* a) {
  return va::simplify_array(*a, vexo::expr_simplify_as_spin).release();
}
