// Reshaping: every handle form checks its arguments, builds the result
// shape and hands one index map to gather(); the flat forms walk the same
// maps over raw buffers.
#include "arrays/array_reshape.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/array_gather.hpp"
#include "arrays/elementwise.hpp"

namespace vexo::array {

namespace {

// Builds the message as "op: what" and throws; it never returns, so callers use it in a bare if.
[[noreturn]] void out_of_range(const char* op, const char* what) {
  throw std::out_of_range(std::string(op) + ": " + what);
}

// Accepts only 0 <= axis < ndim, so on a 0-dimensional array every axis is rejected; the negative
// test runs before the unsigned cast and comparison.
uint64_t checked_axis(const char* op, const ArrayImpl& a, int64_t axis) {
  if (axis < 0 || static_cast<uint64_t>(axis) >= a.ndim()) out_of_range(op, "axis out of range");
  return static_cast<uint64_t>(axis);
}

// Var elements as terms 1*x, for a join with a Term array.
std::unique_ptr<ArrayImpl> var_to_term(const ArrayImpl& a) {
  // Slots follow a's flat order, so term i of the result is built from element i of a.
  auto out = ArrayImpl::make(ArrayKind::Term, a.shape);
  for (uint64_t i = 0; i < a.vars.size(); ++i) out->terms[i] = new TermImpl(1, &a.vars[i], 1);
  return out;
}

// Var with Term gives Term, Term with Term stays Term, and any other mixed pair, such as Coeff
// with Var, falls back to Expr.
ArrayKind join_kind(ArrayKind x, ArrayKind y) {
  if (x == y) return x;
  const bool var_term = (x == ArrayKind::Var && y == ArrayKind::Term) || (x == ArrayKind::Term && y == ArrayKind::Var);
  return var_term ? ArrayKind::Term : ArrayKind::Expr;
}

// Either the source itself or a converted temporary of the join's kind.
struct AsKind {
  // Null when the source already has the join's kind; otherwise it holds the converted copy that a
  // points into, so an AsKind must outlive every read through a.
  std::unique_ptr<ArrayImpl> owned;
  const ArrayImpl* a;
  // Term is chosen only for a Var with Term join, and the Term side already matches, so
  // var_to_term only ever sees a Var source here; every other conversion goes through to_expr.
  AsKind(const ArrayImpl& src, ArrayKind kind) : a(&src) {
    if (src.kind == kind) return;
    owned = kind == ArrayKind::Term ? var_to_term(src) : src.to_expr();
    a = owned.get();
  }
};

// Raw element copy between flat buffers by element type code.
bool known_code(int code) { return code == 0 || code == 1 || code == 2; }

// Code 1 copies the literal value; codes 0 and 2 copy either the pointer or, with deep set, a new
// object. Code 2 lands in default, so callers filter with known_code first.
void copy_flat(int code, bool deep, const void* src, uint64_t si, void* dst, uint64_t di) {
  switch (code) {
    case 0: {
      const ExprImpl* e = static_cast<const ExprImpl* const*>(src)[si];
      static_cast<const ExprImpl**>(dst)[di] = deep ? new ExprImpl(*e) : e;
      break;
    }
    case 1:
      static_cast<uint32_t*>(dst)[di] = static_cast<const uint32_t*>(src)[si];
      break;
    default: {
      const TermImpl* t = static_cast<const TermImpl* const*>(src)[si];
      static_cast<const TermImpl**>(dst)[di] = deep ? new TermImpl(*t) : t;
      break;
    }
  }
}

}  // namespace

// start == end is allowed and gives extent 0 on the axis. Example: shape {2,5}, axis 1, start 1,
// end 4 gives shape {2,3}.
std::unique_ptr<ArrayImpl> slice(const ArrayImpl& a, int axis, uint64_t start, uint64_t end) {
  const uint64_t ax = checked_axis("slice", a, axis);
  if (start > end) throw std::invalid_argument("slice: start after end");
  if (end > a.shape[ax]) out_of_range("slice", "end beyond the extent");
  // The split is taken from the source shape; slice_source uses it to turn each flat result index
  // t into the source's flat index.
  const AxisSplit s = AxisSplit::of(a.shape.data(), a.ndim(), ax);
  std::vector<uint64_t> shape = a.shape;
  shape[ax] = end - start;
  return gather(a.kind, shape, [&](uint64_t t) { return ElemRef{&a, slice_source(s, start, end - start, t)}; });
}

std::unique_ptr<ArrayImpl> slice_axes(const ArrayImpl& a, const uint64_t* axes, const uint64_t* indices,
                                      uint64_t count) {
  // The duplicate test below matters because base would otherwise add the same axis's offset
  // twice.
  std::vector<bool> fixed(a.ndim(), false);
  uint64_t base = 0;
  for (uint64_t k = 0; k < count; ++k) {
    if (axes[k] >= a.ndim()) out_of_range("slice_axes", "axis out of range");
    if (indices[k] >= a.shape[axes[k]]) out_of_range("slice_axes", "index out of range");
    if (fixed[axes[k]]) throw std::invalid_argument("slice_axes: duplicate axis");
    fixed[axes[k]] = true;
    // Example: fixing axis 0 at index 2 when strides[0] is 4 adds 8 to base.
    base += indices[k] * a.strides[axes[k]];
  }
  const KeptAxes kept(a.shape, a.strides, fixed);
  std::vector<uint64_t> shape = kept.shape();
  // When every axis is fixed the kept shape is empty, and the single chosen element is returned as
  // a {1} array.
  if (shape.empty()) shape = {1};
  return gather(a.kind, shape, [&](uint64_t t) { return ElemRef{&a, base + kept.base(t)}; });
}

std::unique_ptr<ArrayImpl> subarray(const ArrayImpl& a, uint64_t i) {
  // A 0-dimensional array yields null instead of an exception.
  if (a.ndim() == 0) return nullptr;
  if (i >= a.shape[0]) out_of_range("subarray", "index out of range");
  // Element t of row i is read at i * strides[0] + t, so each row is read as strides[0]
  // consecutive flat elements.
  const uint64_t row = a.strides[0];
  return gather(a.kind, std::vector<uint64_t>(a.shape.begin() + 1, a.shape.end()),
                [&](uint64_t t) { return ElemRef{&a, i * row + t}; });
}

std::unique_ptr<ArrayImpl> clone_subview(const ArrayImpl& a, uint64_t offset, uint64_t m) {
  if (m > a.ndim()) throw std::invalid_argument("clone_subview: more dimensions than the array has");
  // The result takes the last m extents of a's shape.
  std::vector<uint64_t> shape(a.shape.end() - static_cast<std::ptrdiff_t>(m), a.shape.end());
  const uint64_t count = checked_total(shape.data(), shape.size());
  const uint64_t total = a.total();
  // Testing offset <= total first lets count > total - offset check the end of the block without
  // computing offset + count, which could overflow.
  if (offset > total || count > total - offset) out_of_range("clone_subview", "block out of range");
  return gather(a.kind, shape, [&](uint64_t t) { return ElemRef{&a, offset + t}; });
}

std::unique_ptr<ArrayImpl> concat(const ArrayImpl& a, const ArrayImpl& b, int axis) {
  if (a.ndim() != b.ndim()) throw std::invalid_argument("concat: ndim mismatch");
  const uint64_t ax = checked_axis("concat", a, axis);
  for (uint64_t d = 0; d < a.ndim(); ++d) {
    if (d != ax && a.shape[d] != b.shape[d]) throw std::invalid_argument("concat: shape mismatch");
  }
  const ArrayKind kind = join_kind(a.kind, b.kind);
  // x and y are read inside the gather callback, so they stay alive until gather returns.
  const AsKind x(a, kind), y(b, kind);
  std::vector<uint64_t> shape = a.shape;
  // The sum is written straight into the result's axis extent; on overflow the call throws before
  // anything is gathered.
  if (__builtin_add_overflow(a.shape[ax], b.shape[ax], &shape[ax])) {
    throw std::length_error("Array: element count does not fit 64 bits");
  }
  const AxisSplit s = AxisSplit::of(a.shape.data(), a.ndim(), ax);
  return gather(kind, shape, [&](uint64_t t) {
    // join_source picks side 0 (a, through x) or side 1 (b, through y) from the position along the
    // axis, together with the index j.i to read on that side.
    const JoinSource j = join_source(s, a.shape[ax], b.shape[ax], t);
    return ElemRef{j.side == 0 ? x.a : y.a, j.i};
  });
}

void flat_clone(const ExprImpl* const* src, ExprImpl** dst, uint64_t n) {
  produce(dst, n, [](ExprRef e) { return ExprImpl(*e.e); }, each(src));
}

void flat_slice(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis, uint64_t start,
                uint64_t end, void* out, int deep) {
  // Unknown codes and empty ranges write nothing; shape, axis and the range are not checked.
  // Example: shape {2,5,3}, axis 1, start 1, end 4 copies outer 2 × 3 × inner 3 = 18 elements.
  if (!known_code(code) || start >= end) return;
  const AxisSplit s = AxisSplit::of(shape, ndim, static_cast<uint64_t>(axis));
  const uint64_t n = s.outer * (end - start) * s.inner;
  for (uint64_t t = 0; t < n; ++t) copy_flat(code, deep != 0, src, slice_source(s, start, end - start, t), out, t);
}

void flat_concat(const void* a, const void* b, int code, const uint64_t* shape_a, const uint64_t* shape_b,
                 uint64_t ndim, int axis, void* out, int deep) {
  if (!known_code(code)) return;
  const uint64_t ax = static_cast<uint64_t>(axis);
  // The second buffer is read with the first shape's extents off the axis.
  const AxisSplit s = AxisSplit::of(shape_a, ndim, ax);
  const uint64_t na = shape_a[ax], nb = shape_b[ax];
  // Unlike concat, this count is computed with no overflow check.
  const uint64_t n = s.outer * (na + nb) * s.inner;
  for (uint64_t t = 0; t < n; ++t) {
    const JoinSource j = join_source(s, na, nb, t);
    copy_flat(code, deep != 0, j.side == 0 ? a : b, j.i, out, t);
  }
}

}  // namespace vexo::array
