// Element-wise arithmetic on array handles over the operand sources and the
// multiplication rule of elementwise.hpp. Products pick their result kind
// from the product table; division commits only when every element
// divides.
#include "arrays/array_arith.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace vexo::array {

namespace {
const char* op_name(AddOp op) { return op == AddOp::Add ? "iadd" : "isub"; }

void require_total(const ArrayImpl& a, const ArrayImpl& b, const char* message) {
  if (a.total() != b.total()) throw std::invalid_argument(message);
}
}  // namespace

void require_expr(const ArrayImpl& a, const std::string& name) {
  if (a.kind != ArrayKind::Expr) throw std::invalid_argument(name + " requires Expr array");
}

// Every array owns its own elements, so b's elements are never dst's at
// another index (b may be dst's array itself, element i then meeting
// element i), and b is read in place.
void add_elements(AddOp op, ExprImpl* const* dst, const ArrayImpl& b) {
  const uint64_t n = b.total();
  if (b.kind == ArrayKind::Term) {
    const std::unique_ptr<ArrayImpl> t = b.to_expr();
    add_each(op, dst, n, each(t->exprs.data()));
    return;
  }
  with_source(b, [&](auto s) { add_each(op, dst, n, s); });
}

void add_in_place(AddOp op, ArrayImpl& a, const ArrayImpl& b) {
  require_expr(a, op_name(op));  // the kind test comes before the size test
  require_total(a, b, op == AddOp::Add ? "iadd: size mismatch" : "isub: size mismatch");
  add_elements(op, a.exprs.data(), b);
}

std::unique_ptr<ArrayImpl> add_arrays(AddOp op, const ArrayImpl& a, const ArrayImpl& b) {
  require_total(a, b, op == AddOp::Add ? "Array add: size mismatch" : "Array sub: size mismatch");
  auto r = a.to_expr();
  add_elements(op, r->exprs.data(), b);
  return r;
}

std::unique_ptr<ArrayImpl> mul_arrays(const ArrayImpl& a, const ArrayImpl& b) {
  require_total(a, b, "Array mul: size mismatch");
  return with_source(a, [&](auto A) {
    return with_source(b, [&](auto B) { return product_array(a.shape, A, B); });
  });
}

void sqr_each(const ExprImpl* const* e, ExprImpl** out, uint64_t n) {
  produce(out, n, [](ExprRef v) { return v.e->sqr(); }, each(e));
}

void negate_each(ExprImpl* const* e, uint64_t n) {
  each_elem(e, n, [](ExprImpl& d, uint64_t) { d.negate(); });
}

void invert_each(const uint32_t* src, uint32_t* dst, uint64_t n) {
  const StableBuffer<uint32_t> s(src, n, written_slots(dst, n));
  par_for(n, [&](uint64_t i) { dst[i] = s.data()[i] ^ 0x80000000u; });
}

std::unique_ptr<ArrayImpl> sqr(const ArrayImpl& a) {
  const std::unique_ptr<ArrayImpl> e = a.to_expr();
  auto r = ArrayImpl::make(ArrayKind::Expr, a.shape);
  sqr_each(e->exprs.data(), r->exprs.data(), r->total());
  return r;
}

std::unique_ptr<ArrayImpl> negate(const ArrayImpl& a) {
  if (a.kind == ArrayKind::Coeff) {
    auto r = a.clone();
    for (energy_t& c : r->coeffs) c.backend().negate();
    return r;
  }
  auto r = a.to_expr();
  negate_each(r->exprs.data(), r->total());
  return r;
}

std::unique_ptr<ArrayImpl> invert(const ArrayImpl& a) {
  if (a.kind != ArrayKind::Var) throw std::invalid_argument("invert requires Var array");
  auto r = ArrayImpl::make(ArrayKind::Var, a.shape);
  invert_each(a.vars.data(), r->vars.data(), r->total());
  return r;
}

std::unique_ptr<ArrayImpl> coeffvec_mul_var(const energy_t* c, const ArrayImpl& a) {
  if (a.kind != ArrayKind::Var) throw std::invalid_argument("coeffvec_mul_var requires Var array");
  return product_array(a.shape, each(c), each(a.vars.data()));
}

void scale_each(ExprImpl* const* dst, uint64_t n, const energy_t& k) {
  each_elem(dst, n, [&](ExprImpl& d, uint64_t) { d.imul_int(k); });
}

void divide_each(ExprImpl* const* dst, uint64_t n, const energy_t& k, bool parallel) {
  std::vector<ExprImpl> quotients(n);
  auto divide = [&](uint64_t i) {
    quotients[i] = *dst[i];
    quotients[i].idiv_int(k);
  };
  if (parallel) {
    par_for(n, divide);
  } else {
    for (uint64_t i = 0; i < n; ++i) divide(i);
  }
  // Commit: moves only, nothing here can throw; the element objects stay.
  for (uint64_t i = 0; i < n; ++i) std::swap(*dst[i], quotients[i]);
}

}  // namespace vexo::array
