// C entry points of element-wise arithmetic on array handles: addition and
// subtraction (of arrays and of one operand, in and out of place),
// products, the unary operations and in-place scaling and division of Expr
// arrays. The one-operand families are generated from one row per operand.
#include "arrays/array_arith.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;
using va::AddOp;
using va::Side;

// In-place forms change a's elements; add_in_place gets both handles and the operation.
VEXO_API void vexo_ary_iadd(ArrayImpl* a, const ArrayImpl* b) { va::add_in_place(AddOp::Add, *a, *b); }
VEXO_API void vexo_ary_isub(ArrayImpl* a, const ArrayImpl* b) { va::add_in_place(AddOp::Sub, *a, *b); }
// Returns a new handle that the caller owns and frees with vexo_ary_destroy.
VEXO_API ArrayImpl* vexo_ary_add(const ArrayImpl* a, const ArrayImpl* b) {
  return va::add_arrays(AddOp::Add, *a, *b).release();
}
VEXO_API ArrayImpl* vexo_ary_sub(const ArrayImpl* a, const ArrayImpl* b) {
  return va::add_arrays(AddOp::Sub, *a, *b).release();
}

// vexo_ary_{iadd,isub,add,sub}_<suffix> for one operand given as Param.
#define VEXO_ARY_ONE_OPERAND(suffix, Param, source)                                                   \
  VEXO_API void vexo_ary_iadd_##suffix(ArrayImpl* a, Param) {                                         \
    va::add_one_in_place(AddOp::Add, *a, "iadd_" #suffix, [&] { return source; });                    \
  }                                                                                                   \
  VEXO_API void vexo_ary_isub_##suffix(ArrayImpl* a, Param) {                                         \
    va::add_one_in_place(AddOp::Sub, *a, "isub_" #suffix, [&] { return source; });                    \
  }                                                                                                   \
  VEXO_API ArrayImpl* vexo_ary_add_##suffix(const ArrayImpl* a, Param) {                              \
    return va::add_one(AddOp::Add, *a, source).release();                                             \
  }                                                                                                   \
  VEXO_API ArrayImpl* vexo_ary_sub_##suffix(const ArrayImpl* a, Param) {                              \
    return va::add_one(AddOp::Sub, *a, source).release();                                             \
  }
// Each row expands to four exports. The in-place pair passes add_one_in_place an operation name,
// such as "iadd_var", and a lambda that makes the operand when called; the copying pair builds the
// operand before calling add_one.
VEXO_ARY_ONE_OPERAND(var, uint32_t x, va::one(x))
VEXO_ARY_ONE_OPERAND(term, const TermImpl* t, va::one(t))
VEXO_ARY_ONE_OPERAND(int, const vexo_abi_bigint* k, va::one(k))
VEXO_ARY_ONE_OPERAND(expr, const ExprImpl* e, va::one(e))
#undef VEXO_ARY_ONE_OPERAND

VEXO_API ArrayImpl* vexo_ary_mul(const ArrayImpl* a, const ArrayImpl* b) { return va::mul_arrays(*a, *b).release(); }
// Var, expression and integer factors go to mul_one with Side::Left; the term factor below uses
// Side::Right.
VEXO_API ArrayImpl* vexo_ary_mul_var(const ArrayImpl* a, uint32_t x) {
  return va::mul_one(*a, Side::Left, va::one(x)).release();
}
// The only scalar product here passed with Side::Right.
VEXO_API ArrayImpl* vexo_ary_mul_term(const ArrayImpl* a, const TermImpl* t) {
  return va::mul_one(*a, Side::Right, va::one(t)).release();
}
VEXO_API ArrayImpl* vexo_ary_mul_expr(const ArrayImpl* a, const ExprImpl* e) {
  return va::mul_one(*a, Side::Left, va::one(e)).release();
}
VEXO_API ArrayImpl* vexo_ary_mul_int(const ArrayImpl* a, const vexo_abi_bigint* k) {
  return va::mul_one(*a, Side::Left, va::one(k)).release();
}
// sqr, negate and invert each return a new owned handle and leave a unchanged.
VEXO_API ArrayImpl* vexo_ary_sqr(const ArrayImpl* a) { return va::sqr(*a).release(); }
VEXO_API ArrayImpl* vexo_ary_negate(const ArrayImpl* a) { return va::negate(*a).release(); }
VEXO_API ArrayImpl* vexo_ary_invert(const ArrayImpl* a) { return va::invert(*a).release(); }
// c is read as consecutive energy_t values; how many are read is decided by coeffvec_mul_var, not
// checked here.
VEXO_API ArrayImpl* vexo_ary_coeffvec_mul_var(const void* c, const ArrayImpl* a) {
  return va::coeffvec_mul_var(static_cast<const vexo::energy_t*>(c), *a).release();
}

VEXO_API void vexo_ary_imul_int(ArrayImpl* a, const vexo_abi_bigint* k) {
  // a must hold Expr elements; after the check, the work goes to the flat export over a's exprs,
  // one per element.
  va::require_expr(*a, "imul_int");
  vexo_array_imul_int(a->exprs.data(), k, a->total());
}
VEXO_API void vexo_ary_idiv_int(ArrayImpl* a, const vexo_abi_bigint* k) {
  va::require_expr(*a, "idiv_int");
  // Passes false for divide_each's last flag, where the flat export vexo_array_idiv_int passes
  // true.
  va::divide_each(a->exprs.data(), a->total(), vexo::to_energy(*k), false);
}
