// C entry points on flat buffers (vexo_array_*): in-place addition and
// subtraction, the term and expression producers, the unary operations and
// in-place multiplication and division. Each row of the tables below is one
// export: its operand sources (one(...) shared by every element, each(...)
// one per element) and the element operation, whose operand order is the
// multiplication rule's.
#include "arrays/array_arith.hpp"
#include "arrays/elementwise.hpp"
#include "vexo/vexo.h"

namespace va = vexo::array;
using va::each;
using va::one;
using vexo::energy_t;

namespace {
// A coefficient vector: n consecutive energy_t objects.
va::Each<energy_t> each_coeff(const void* c) { return each(static_cast<const energy_t*>(c)); }

// The element type codes of vexo_array_iadd/isub; other codes change
// nothing and read nothing. The caller's source list may name elements of
// dst at other indices, so it is read as it stood before the call.
void add_coded(va::AddOp op, ExprImpl* const* dst, const void* src, int code, uint64_t n) {
  if (n == 0) return;
  auto add = [&](auto source) { va::add_each(op, dst, n, va::stable(source, n, va::ChangedExprs{dst, n})); };
  if (code == 0) add(each(static_cast<ExprImpl* const*>(src)));
  if (code == 1) add(each(static_cast<const uint32_t*>(src)));
  if (code == 2) add(each(static_cast<TermImpl* const*>(src)));
}
}  // namespace

// dst[i] op= source[i].
#define VEXO_ADD_ROW(name, op, Param, source) \
  VEXO_API void name(ExprImpl* const* dst, Param, uint64_t n) { \
    if (n != 0) va::add_each(va::AddOp::op, dst, n, source);      \
  }
VEXO_ADD_ROW(vexo_array_iadd_var, Add, uint32_t x, one(x))
VEXO_ADD_ROW(vexo_array_isub_var, Sub, uint32_t x, one(x))
VEXO_ADD_ROW(vexo_array_iadd_term, Add, const TermImpl* t, one(t))
VEXO_ADD_ROW(vexo_array_isub_term, Sub, const TermImpl* t, one(t))
VEXO_ADD_ROW(vexo_array_iadd_int, Add, const vexo_abi_bigint* k, one(k))
VEXO_ADD_ROW(vexo_array_isub_int, Sub, const vexo_abi_bigint* k, one(k))
VEXO_ADD_ROW(vexo_array_iadd_expr, Add, const ExprImpl* e, one(e))
VEXO_ADD_ROW(vexo_array_isub_expr, Sub, const ExprImpl* e, one(e))
VEXO_ADD_ROW(vexo_array_iadd_term_array_direct, Add, const TermImpl* records, va::EachRecord{records})
VEXO_ADD_ROW(vexo_array_isub_term_array_direct, Sub, const TermImpl* records, va::EachRecord{records})
VEXO_ADD_ROW(vexo_array_iadd_term_array_move, Add, TermImpl* records, va::EachRecordTaken{records})
VEXO_ADD_ROW(vexo_array_isub_term_array_move, Sub, TermImpl* records, va::EachRecordTaken{records})
#undef VEXO_ADD_ROW

VEXO_API void vexo_array_iadd(ExprImpl* const* dst, const void* src, int code, uint64_t n) {
  add_coded(va::AddOp::Add, dst, src, code, n);
}
VEXO_API void vexo_array_isub(ExprImpl* const* dst, const void* src, int code, uint64_t n) {
  add_coded(va::AddOp::Sub, dst, src, code, n);
}

// out[i] = a new object, product; a and b are the element views of the two
// sources, in argument order.
#define VEXO_PRODUCT_ROW(name, Out, ParamA, ParamB, source_a, source_b, product)                \
  VEXO_API void name(ParamA, ParamB, Out** out, uint64_t n) {                                   \
    if (n == 0) return;                                                                         \
    va::produce(out, n, [](auto a, auto b) { return Out(product(a, b)); }, source_a, source_b); \
  }
#define AB(a, b) va::mul(a, b)
#define BA(a, b) va::mul(b, a)
VEXO_PRODUCT_ROW(vexo_array_var_mul_var, TermImpl, const uint32_t* a, const uint32_t* b, each(a), each(b), AB)
VEXO_PRODUCT_ROW(vexo_array_scalar_var_mul_var, TermImpl, uint32_t x, const uint32_t* y, one(x), each(y), AB)
VEXO_PRODUCT_ROW(vexo_array_coeff_mul_var, TermImpl, const vexo_abi_bigint* k, const uint32_t* x, one(k), each(x), AB)
VEXO_PRODUCT_ROW(vexo_array_coeffvec_mul_var, TermImpl, const void* c, const uint32_t* x, each_coeff(c), each(x), AB)
VEXO_PRODUCT_ROW(vexo_array_term_mul_var_array, TermImpl, const TermImpl* t, const uint32_t* x, one(t), each(x), AB)
VEXO_PRODUCT_ROW(vexo_array_var_mul_term, TermImpl, uint32_t x, TermImpl* const* t, one(x), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_varvec_mul_term, TermImpl, const uint32_t* x, TermImpl* const* t, each(x), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_coeff_mul_term, TermImpl, const vexo_abi_bigint* k, TermImpl* const* t, one(k), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_coeffvec_mul_term, TermImpl, const void* c, TermImpl* const* t, each_coeff(c), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_term_mul_term, TermImpl, const TermImpl* t, TermImpl* const* u, one(t), each(u), BA)
VEXO_PRODUCT_ROW(vexo_array_term_mul_term_array, TermImpl, TermImpl* const* a, TermImpl* const* b, each(a), each(b), AB)
VEXO_PRODUCT_ROW(vexo_array_exprvec_mul_coeff, ExprImpl, ExprImpl* const* e, const void* c, each(e), each_coeff(c), AB)
VEXO_PRODUCT_ROW(vexo_array_expr_mul_expr, ExprImpl, ExprImpl* const* a, ExprImpl* const* b, each(a), each(b), AB)
VEXO_PRODUCT_ROW(vexo_array_scalar_expr_mul_expr, ExprImpl, const ExprImpl* e, ExprImpl* const* f, one(e), each(f), AB)
VEXO_PRODUCT_ROW(vexo_array_expr_mul_var, ExprImpl, const ExprImpl* e, const uint32_t* x, one(e), each(x), AB)
VEXO_PRODUCT_ROW(vexo_array_exprvec_mul_var, ExprImpl, ExprImpl* const* f, const uint32_t* x, each(f), each(x), AB)
VEXO_PRODUCT_ROW(vexo_array_expr_mul_termvec, ExprImpl, const ExprImpl* e, TermImpl* const* t, one(e), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_exprvec_mul_term, ExprImpl, ExprImpl* const* f, TermImpl* const* t, each(f), each(t), AB)
VEXO_PRODUCT_ROW(vexo_array_var_mul_expr, ExprImpl, uint32_t x, ExprImpl* const* f, one(x), each(f), AB)
VEXO_PRODUCT_ROW(vexo_array_term_mul_expr, ExprImpl, const TermImpl* t, ExprImpl* const* f, one(t), each(f), AB)
#undef AB
#undef BA
#undef VEXO_PRODUCT_ROW

VEXO_API void vexo_array_expr_from_var(const uint32_t* x, ExprImpl** out, uint64_t n) {
  va::produce(out, n, [](va::Lit v) { return va::as_expr(v); }, each(x));
}
VEXO_API void vexo_array_expr_from_term(TermImpl* const* t, ExprImpl** out, uint64_t n) {
  va::produce(out, n, [](va::TermRef v) { return va::as_expr(v); }, each(t));
}

VEXO_API void vexo_array_sqr(ExprImpl* const* e, ExprImpl** out, uint64_t n) { va::sqr_each(e, out, n); }
VEXO_API void vexo_array_negate(ExprImpl* const* e, uint64_t n) { va::negate_each(e, n); }
VEXO_API void vexo_array_invert_var(const uint32_t* src, uint32_t* dst, uint64_t n) { va::invert_each(src, dst, n); }

// In-place scaling keeps the element objects; division commits only when
// every element divides.
VEXO_API void vexo_array_imul_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n) {
  if (n != 0) va::scale_each(dst, n, vexo::to_energy(*k));
}
VEXO_API void vexo_array_imul_int_array(ExprImpl* const* dst, const int32_t* k, uint64_t n) {
  va::each_elem(dst, n, [&](ExprImpl& d, uint64_t i) { d.imul_int(energy_t(k[i])); });
}
VEXO_API void vexo_array_idiv_int(ExprImpl* const* dst, const vexo_abi_bigint* k, uint64_t n) {
  if (n != 0) va::divide_each(dst, n, vexo::to_energy(*k), true);
}

// Element i replaced by element_i * factor_i (the element the left factor).
// One factor for all is built (or copied) once, so it may be an element of
// the list; per-element factors go through replace_all, which makes every
// product before it swaps any in.
#define VEXO_IMUL_ONE_ROW(name, Param, factor)                                                     \
  VEXO_API void name(ExprImpl** dst, Param, uint64_t n) {                                          \
    if (n == 0) return;                                                                            \
    const auto f = factor;                                                                         \
    vexo::par_for(n, [&](uint64_t i) {                                                             \
      va::replace_slot(dst[i], new ExprImpl(va::mul(va::view(dst[i]), f[i])));                     \
    });                                                                                            \
  }
VEXO_IMUL_ONE_ROW(vexo_array_imul_var, uint32_t x, va::one_expr(va::Lit{x}))
VEXO_IMUL_ONE_ROW(vexo_array_imul_term, const TermImpl* t, va::one_expr(va::TermRef{t}))
VEXO_IMUL_ONE_ROW(vexo_array_imul_expr, const ExprImpl* e, one(e))
#undef VEXO_IMUL_ONE_ROW

#define VEXO_IMUL_EACH_ROW(name, Param, source)                                                  \
  VEXO_API void name(ExprImpl** dst, Param, uint64_t n) {                                        \
    const auto f = source;                                                                       \
    va::replace_all(dst, n, [&](uint64_t i) { return va::mul(va::view(dst[i]), f[i]); });        \
  }
VEXO_IMUL_EACH_ROW(vexo_array_imul_var_array, const uint32_t* x, each(x))
VEXO_IMUL_EACH_ROW(vexo_array_imul_expr_array, ExprImpl* const* e, each(e))
VEXO_IMUL_EACH_ROW(vexo_array_imul_term_array_direct, const TermImpl* records, va::EachRecord{records})
VEXO_IMUL_EACH_ROW(vexo_array_imul_term_array_move, TermImpl* records, va::EachRecordTaken{records})
#undef VEXO_IMUL_EACH_ROW
