// The array record's primitives: checked sizing, per-kind element copy and
// conversion, deep copy, destruction and the text form. Copies of whole
// arrays fill their slots through par_for; every slot is written by exactly
// one index, and a failure leaves a half-filled array whose destructor skips
// the empty slots.
#include "arrays/array_impl.hpp"

#include <stdexcept>

#include "core/parallel.hpp"
#include "core/var_set.hpp"

namespace vexo::array {

uint64_t checked_total(const uint64_t* shape, uint64_t ndim) {
  // A zero extent empties the array whatever the others are, so it is
  // looked for first: the product of the extents before it may not fit.
  for (uint64_t d = 0; d < ndim; ++d) {
    if (shape[d] == 0) return 0;
  }
  uint64_t total = 1;
  for (uint64_t d = 0; d < ndim; ++d) {
    if (__builtin_mul_overflow(total, shape[d], &total)) {
      throw std::length_error("Array: element count does not fit 64 bits");
    }
  }
  return total;
}

}  // namespace vexo::array

using namespace vexo::array;

namespace {
template <class T>
void delete_all(std::vector<T*>& buf) {
  for (T* p : buf) delete p;
}
}  // namespace

ArrayImpl::~ArrayImpl() {
  delete_all(exprs);
  delete_all(terms);
  delete_all(varints);
  delete_all(bodies);
}

std::unique_ptr<ArrayImpl> ArrayImpl::make(ArrayKind kind, std::vector<uint64_t> shape) {
  const uint64_t n = checked_total(shape.data(), shape.size());
  if (n > SIZE_MAX / sizeof(vexo::energy_t)) throw std::length_error("Array: element count too large");
  auto a = std::make_unique<ArrayImpl>();
  a->kind = kind;
  a->shape = std::move(shape);
  a->compute_strides();
  const uint8_t bufs = buffers_of(kind);
  if (bufs & kExprs) a->exprs.assign(n, nullptr);
  if (bufs & kVars) a->vars.assign(n, 0);
  if (bufs & kTerms) a->terms.assign(n, nullptr);
  if (bufs & kCoeffs) a->coeffs.resize(n);
  if (bufs & kVarints) a->varints.assign(n, nullptr);
  if (bufs & kBodies) a->bodies.assign(n, nullptr);
  return a;
}

std::unique_ptr<ArrayImpl> ArrayImpl::make(ArrayKind kind, const uint64_t* shape, uint64_t ndim) {
  // The extents are read only for ndim > 0, so a null pointer with ndim 0
  // is fine.
  return make(kind, ndim == 0 ? std::vector<uint64_t>{} : std::vector<uint64_t>(shape, shape + ndim));
}

uint64_t ArrayImpl::total() const {
  uint64_t n = 1;
  for (uint64_t e : shape) n *= e;  // make() checked it once
  return n;
}

void ArrayImpl::compute_strides() {
  strides.assign(shape.size(), 0);
  if (shape.empty()) return;
  strides.back() = 1;
  for (size_t k = shape.size() - 1; k-- > 0;) strides[k] = strides[k + 1] * shape[k + 1];
}

void ArrayImpl::copy_elem(const ArrayImpl& src, uint64_t si, uint64_t di) {
  const uint8_t bufs = buffers_of(kind);
  if (bufs & kExprs) exprs[di] = new ExprImpl(*src.exprs[si]);
  if (bufs & kVars) vars[di] = src.vars[si];
  if (bufs & kTerms) terms[di] = new TermImpl(*src.terms[si]);
  if (bufs & kCoeffs) coeffs[di] = src.coeffs[si];
  if (bufs & kVarints) varints[di] = new VarIntImpl(*src.varints[si]);
  if (bufs & kBodies) bodies[di] = new ExprImpl(*src.bodies[si]);
}

ExprImpl ArrayImpl::elem_as_expr(uint64_t i) const {
  switch (kind) {
    case ArrayKind::Var:
      return ExprImpl(vars[i]);
    case ArrayKind::Term: {
      ExprImpl e;
      // A zero coefficient would sit uncounted in the first slot; the zero
      // expression carries no literals at all.
      if (!terms[i]->coeff.is_zero()) e.push_term(*terms[i]);
      return e;
    }
    case ArrayKind::Coeff: {
      ExprImpl e;
      e.constant = coeffs[i];
      return e;
    }
    default:  // Expr, VarInt (its expression), ExprExpr (the penalty)
      return ExprImpl(*exprs[i]);
  }
}

std::unique_ptr<ArrayImpl> ArrayImpl::clone() const {
  auto out = make(kind, shape);
  vexo::par_for(out->total(), [&](uint64_t i) { out->copy_elem(*this, i, i); });
  return out;
}

std::unique_ptr<ArrayImpl> ArrayImpl::to_expr() const {
  auto out = make(ArrayKind::Expr, shape);
  vexo::par_for(out->total(), [&](uint64_t i) { out->exprs[i] = new ExprImpl(elem_as_expr(i)); });
  return out;
}

std::string ArrayImpl::elem_str(uint64_t i) const {
  switch (kind) {
    case ArrayKind::Var:
      return VarSet::instance().var_str(vars[i]);
    case ArrayKind::Term:
      return terms[i]->str();
    case ArrayKind::Coeff:
      return coeffs[i].str();
    default:
      return exprs[i]->str();
  }
}

// Braces and commas in the text of a sub-array from dimension d on, counted
// from the innermost dimension outwards. Dimensions after the first zero
// extent never show, whatever their extents. A count beyond what a string
// can hold throws before anything is built: an empty array after huge
// extents would otherwise grow its braces until memory runs out.
static uint64_t text_frame_length(const std::vector<uint64_t>& shape, uint64_t d, uint64_t limit) {
  uint64_t end = d;
  while (end < shape.size() && shape[end] != 0) ++end;
  uint64_t frame = end < shape.size() ? 2 : 0;  // "{}" of the empty dimension
  for (uint64_t k = end; k-- > d;) {
    // shape[k] copies of the inner frame, shape[k] - 1 commas, one brace pair
    uint64_t next = 0;
    if (__builtin_mul_overflow(shape[k], frame, &next) || __builtin_add_overflow(next, shape[k], &next) ||
        __builtin_add_overflow(next, uint64_t{1}, &next) ||
        next > limit) {
      throw std::length_error("Array: the text of this shape is longer than a string can hold");
    }
    frame = next;
  }
  return frame;
}

// Walks the nested braces with an explicit index per open dimension
// instead of recursing, so an array of any number of dimensions prints
// within a bounded stack.
std::string ArrayImpl::str_recursive(uint64_t o, uint64_t d) const {
  const uint64_t nd = shape.size();
  if (d == nd) return elem_str(o);
  std::string out;
  out.reserve(text_frame_length(shape, d, out.max_size()));
  // next[k]: the next index of dimension d + k; base[k]: the flat offset of
  // the sub-array that dimension is listing.
  std::vector<uint64_t> next, base;
  next.reserve(nd - d);
  base.reserve(nd - d);
  next.push_back(0);
  base.push_back(o);
  out += '{';
  while (!next.empty()) {
    const uint64_t k = d + next.size() - 1;
    const uint64_t i = next.back();
    if (i == shape[k]) {
      out += '}';
      next.pop_back();
      base.pop_back();
      continue;
    }
    if (i > 0) out += ',';
    next.back() = i + 1;
    const uint64_t at = base.back() + i * strides[k];
    if (k + 1 == nd) {
      out += elem_str(at);
    } else {
      out += '{';
      next.push_back(0);
      base.push_back(at);
    }
  }
  return out;
}

std::string ArrayImpl::str() const { return shape.empty() ? std::string("{}") : str_recursive(0, 0); }
