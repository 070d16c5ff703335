// C entry points of the range and equality penalties.
#include "arrays/constraint.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;
using vexo::to_energy;

// hi < lo makes between_penalty throw std::invalid_argument before any slack is registered. The
// new penalty belongs to the caller.
VEXO_API ExprImpl* vexo_between(const ExprImpl* f, const vexo_abi_bigint* lo, const vexo_abi_bigint* hi) {
  return new ExprImpl(va::between_penalty(*f, to_energy(*lo), to_energy(*hi)));
}

// The type codes are 0 for expression pointers, 1 for variable ids and 2 for term pointers; any
// other code gives zero expressions. out's old pointers are not freed.
VEXO_API void vexo_array_between(const void* src, int type, const vexo_abi_bigint* lo, const vexo_abi_bigint* hi,
                                 ExprImpl** out, size_t n) {
  va::between_each(src, type, to_energy(*lo), to_energy(*hi), out, n);
}

VEXO_API ArrayImpl* vexo_ary_eq_int(const ArrayImpl* a, const vexo_abi_bigint* k) {
  return va::eq_int(*a, to_energy(*k)).release();
}
