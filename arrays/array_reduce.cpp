// One-hot decoding and sums. A one-hot group sums its values in wrapping
// 32-bit arithmetic and decodes to the last position holding 1 only when
// that sum is 1. The whole sum splits the elements into one static range
// per worker and joins the partial sums by moving their terms; the axis sum
// gives every output to one worker. Both read every element kind in place
// and the whole sum sizes what it builds from a count of the terms first.
#include "arrays/array_reduce.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "arrays/array_gather.hpp"
#include "arrays/stable_buffer.hpp"
#include "core/parallel.hpp"

namespace vexo::array {

namespace {

template <class Get>
int32_t decode_group(uint64_t len, Get&& get) {
  uint32_t s = 0;  // wraps like the int32 sum it stands for
  int64_t p = -1;
  for (uint64_t k = 0; k < len; ++k) {
    const int32_t v = get(k);
    s += static_cast<uint32_t>(v);
    if (v == 1) p = static_cast<int64_t>(k);
  }
  return s == 1 && p >= 0 ? static_cast<int32_t>(p) : -1;
}

int32_t clamp32(const energy_t& v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// s += f with f's terms kept in element order: like iadd_expr, except that
// f's first term goes to s's first slot only while s holds no term at all,
// so a sum whose earlier elements left only further terms never places a
// later term ahead of them (the threaded join could not).
void append_in_order(ExprImpl& s, const ExprImpl& f) {
  s.constant += f.constant;
  if (f.has_first()) {
    if (s.term_count() == 0) {
      s.first_term = f.first_term;
    } else {
      s.rest_terms.push_back(f.first_term);
    }
  }
  s.rest_terms.insert(s.rest_terms.end(), f.rest_terms.begin(), f.rest_terms.end());
}

// Runs work(k) for k < workers on their own threads; a thread that cannot
// start has its range run on the caller's thread. The first failure (by k)
// is rethrown once every thread has been joined.
template <class Work>
void run_ranges(uint32_t workers, Work&& work) {
  std::vector<std::exception_ptr> errors(workers);
  auto guarded = [&](uint32_t k) {
    try {
      work(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  uint32_t started = 0;
  try {
    threads.reserve(workers);
    for (; started < workers; ++started) threads.emplace_back(guarded, started);
  } catch (const std::exception&) {
    // Fall through: the ranges not started run here.
  }
  for (uint32_t k = started; k < workers; ++k) guarded(k);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace

void onehot_flat(const int32_t* src, const uint64_t* shape, uint64_t ndim, int32_t* dst) {
  if (ndim == 0) return;
  const uint64_t len = shape[ndim - 1];
  uint64_t groups = 1;
  for (uint64_t d = 0; d + 1 < ndim; ++d) groups *= shape[d];
  for (uint64_t r = 0; r < groups; ++r) {
    dst[r] = decode_group(len, [&](uint64_t k) { return src[r * len + k]; });
  }
}

std::unique_ptr<ArrayImpl> onehot(const ArrayImpl& a, int axis) {
  if (a.kind != ArrayKind::Coeff) throw std::invalid_argument("onehot_to_int requires Coeff array");
  if (a.ndim() == 0) throw std::invalid_argument("onehot_to_int: ndim must be >= 1");
  if (axis < 0 || static_cast<uint64_t>(axis) >= a.ndim()) {
    throw std::invalid_argument("onehot_to_int: axis out of range");
  }
  const uint64_t ax = static_cast<uint64_t>(axis), len = a.shape[ax], step = a.strides[ax];
  std::vector<bool> dropped(a.ndim(), false);
  dropped[ax] = true;
  const KeptAxes kept(a.shape, a.strides, dropped);
  std::vector<uint64_t> shape = kept.shape();
  if (shape.empty()) shape = {1};
  auto out = ArrayImpl::make(ArrayKind::Coeff, shape);
  for (uint64_t t = 0; t < out->coeffs.size(); ++t) {
    const uint64_t base = kept.base(t);
    out->coeffs[t] = decode_group(len, [&](uint64_t k) { return clamp32(a.coeffs[base + k * step]); });
  }
  return out;
}

namespace {

// Element sources of the sums, read in place so no element is converted
// through a copied Expr array. count(i) bounds the terms element i adds
// (the whole sum reserves from it), append(s, i) adds it to a whole sum in
// element order and add(o, i) adds it to an axis sum as iadd_expr would.
// A lone term goes where append_in_order would put its one-term
// expression; a zero term adds nothing, as its expression has no term.
void append_term(ExprImpl& s, const TermImpl& t) {
  if (s.term_count() == 0) {
    s.first_term = t;
  } else {
    s.rest_terms.push_back(t);
  }
}

struct ExprElems {
  const ExprImpl* const* e;
  uint64_t count(uint64_t i) const { return e[i]->term_count(); }
  void append(ExprImpl& s, uint64_t i) const { append_in_order(s, *e[i]); }
  void add(ExprImpl& o, uint64_t i) const { o.iadd_expr(*e[i]); }
};

struct VarElems {
  const uint32_t* v;
  uint64_t count(uint64_t) const { return 1; }
  void append(ExprImpl& s, uint64_t i) const { append_term(s, TermImpl(1, &v[i], 1)); }
  void add(ExprImpl& o, uint64_t i) const { o.iadd_var(v[i]); }
};

struct TermElems {
  const TermImpl* const* t;
  uint64_t count(uint64_t i) const { return t[i]->coeff.is_zero() ? 0 : 1; }
  void append(ExprImpl& s, uint64_t i) const {
    if (!t[i]->coeff.is_zero()) append_term(s, *t[i]);
  }
  void add(ExprImpl& o, uint64_t i) const {
    if (!t[i]->coeff.is_zero()) o.push_term(*t[i]);
  }
};

// The flat interface's term buffers: every term is pushed as it is, a zero
// one included.
struct RawTermElems {
  const TermImpl* const* t;
  void add(ExprImpl& o, uint64_t i) const { o.push_term(*t[i]); }
};

// The source of an unknown element type code: not read, so its sums stay
// zero expressions.
struct NoElems {
  void add(ExprImpl&, uint64_t) const {}
};

struct CoeffElems {
  const energy_t* c;
  uint64_t count(uint64_t) const { return 0; }
  void append(ExprImpl& s, uint64_t i) const { s.constant += c[i]; }
  void add(ExprImpl& o, uint64_t i) const { o.constant += c[i]; }
};

template <class Src>
uint64_t count_range(const Src& src, uint64_t begin, uint64_t end) {
  uint64_t n = 0;
  for (uint64_t i = begin; i < end; ++i) n += src.count(i);
  return n;
}

template <class Src>
ExprImpl sum_of(const Src& src, uint64_t n) {
  const uint32_t workers = thread_count();
  ExprImpl result;
  if (workers < 2 || n < kParallelMinItems) {
    result.rest_terms.reserve(count_range(src, 0, n));
    for (uint64_t i = 0; i < n; ++i) src.append(result, i);
    return result;
  }
  auto begin_of = [&](uint64_t k) { return n / workers * k + n % workers * k / workers; };
  // Counting first lets every partial be sized once and the result be sized
  // by one more thread while the workers build their partials, instead of
  // on the caller's thread after them.
  std::vector<uint64_t> offset(workers + 1, 0);
  run_ranges(workers, [&](uint32_t k) { offset[k + 1] = count_range(src, begin_of(k), begin_of(k + 1)); });
  for (uint32_t k = 0; k < workers; ++k) offset[k + 1] += offset[k];
  std::vector<ExprImpl> partial(workers);
  run_ranges(workers + 1, [&](uint32_t k) {
    if (k == workers) {
      result.rest_terms.resize(offset[workers]);
      return;
    }
    ExprImpl& p = partial[k];
    p.rest_terms.reserve(offset[k + 1] - offset[k]);
    for (uint64_t i = begin_of(k); i < begin_of(k + 1); ++i) src.append(p, i);
  });
  // Join: partial k's terms (its first slot, when present, then the
  // further ones) are terms offset[k] onward of the sum. The sum keeps the
  // layout one worker gives it: its first slot holds its first term exactly
  // when that term sat in the first slot of the first partial holding any
  // term (the first slot of the first element that brought terms), and
  // every other term follows in the further terms, which then need one
  // slot fewer. The moves and the release of each partial run on the
  // workers again.
  for (uint32_t k = 0; k < workers; ++k) result.constant += partial[k].constant;
  uint32_t first_k = 0;
  while (first_k < workers && offset[first_k + 1] == offset[first_k]) ++first_k;
  const uint64_t lead = first_k < workers && partial[first_k].has_first() ? 1 : 0;
  run_ranges(workers, [&](uint32_t k) {
    ExprImpl& p = partial[k];
    uint64_t at = offset[k];
    auto put = [&](TermImpl&& t) {
      if (at < lead) {
        result.first_term = std::move(t);
      } else {
        result.rest_terms[at - lead] = std::move(t);
      }
      ++at;
    };
    if (p.has_first()) put(std::move(p.first_term));
    for (TermImpl& t : p.rest_terms) put(std::move(t));
    p = ExprImpl();
  });
  if (lead != 0) result.rest_terms.pop_back();
  return result;
}

// Kinds whose exprs buffer already holds each element as an expression
// (Expr; VarInt: the variable's expression; ExprExpr: the penalty).
bool holds_exprs(const ArrayImpl& a) {
  return a.kind == ArrayKind::Expr || a.kind == ArrayKind::VarInt || a.kind == ArrayKind::ExprExpr;
}

// Calls f with the sum source of an array by its kind.
template <class F>
decltype(auto) with_elems(const ArrayImpl& a, F&& f) {
  if (holds_exprs(a)) return f(ExprElems{a.exprs.data()});
  if (a.kind == ArrayKind::Var) return f(VarElems{a.vars.data()});
  if (a.kind == ArrayKind::Term) return f(TermElems{a.terms.data()});
  return f(CoeffElems{a.coeffs.data()});
}

// Axis sums: out[j] gets the elements of line j in order, each output
// given to one worker. Lines are short next to a whole sum, so they grow as
// they go rather than pay a counting pass over their elements.
template <class Src>
void axis_sums(const Src& src, const uint64_t* shape, uint64_t ndim, int axis, ExprImpl** out) {
  const uint64_t ax = static_cast<uint64_t>(axis);
  const std::vector<uint64_t> src_shape(shape, shape + ndim);
  const std::vector<uint64_t> strides = row_major_strides(shape, ndim);
  const uint64_t len = shape[ax], step = strides[ax];
  std::vector<bool> dropped(ndim, false);
  dropped[ax] = true;
  const KeptAxes kept(src_shape, strides, dropped);
  uint64_t m = 1;
  for (uint64_t e : kept.shape()) m *= e;
  if (m == 0) return;
  par_for(m, [&](uint64_t j) { out[j] = new ExprImpl(); });
  if (std::is_same_v<Src, NoElems>) return;
  auto add_into = [&](uint64_t j) {
    const uint64_t base = kept.base(j);
    ExprImpl& o = *out[j];
    for (uint64_t k = 0; k < len; ++k) src.add(o, base + k * step);
  };
  const uint32_t workers = thread_count();
  uint64_t work = 0;
  const bool big = __builtin_mul_overflow(m, len, &work) || work >= kParallelMinItems;
  if (workers > 1 && big) {
    detail::run_chunks(workers, m, [&](uint64_t begin, uint64_t end) {
      for (uint64_t j = begin; j < end; ++j) add_into(j);
    });
  } else {
    for (uint64_t j = 0; j < m; ++j) add_into(j);
  }
}

}  // namespace

ExprImpl sum(const ExprImpl* const* exprs, uint64_t n) { return sum_of(ExprElems{exprs}, n); }

ExprImpl sum(const ArrayImpl& a) {
  return with_elems(a, [&](const auto& src) { return sum_of(src, a.total()); });
}

void vector_sum_flat(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis, ExprImpl** out) {
  // The outputs are written (zero expressions first) before the lines are
  // read, so a buffer that overlaps them is read from a copy taken first.
  uint64_t total = 1, m = 1;
  for (uint64_t d = 0; d < ndim; ++d) {
    total *= shape[d];
    if (d != static_cast<uint64_t>(axis)) m *= shape[d];
  }
  const WrittenSlots written = written_slots(out, m, false);
  // An unknown buffer is not read, but every output still gets its (zero)
  // expression, so the caller owns m valid objects whatever the code.
  switch (code) {
    case 0: {
      const StableBuffer<const ExprImpl*> s(static_cast<const ExprImpl* const*>(src), total, written);
      axis_sums(ExprElems{s.data()}, shape, ndim, axis, out);
      break;
    }
    case 1: {
      const StableBuffer<uint32_t> s(static_cast<const uint32_t*>(src), total, written);
      axis_sums(VarElems{s.data()}, shape, ndim, axis, out);
      break;
    }
    case 2: {
      const StableBuffer<const TermImpl*> s(static_cast<const TermImpl* const*>(src), total, written);
      axis_sums(RawTermElems{s.data()}, shape, ndim, axis, out);
      break;
    }
    default:
      axis_sums(NoElems{}, shape, ndim, axis, out);
      break;
  }
}

std::unique_ptr<ArrayImpl> vector_sum(const ArrayImpl& a, int axis) {
  if (a.ndim() == 0) throw std::invalid_argument("vector_sum: ndim must be >= 1");
  if (axis < 0 || static_cast<uint64_t>(axis) >= a.ndim()) throw std::out_of_range("vector_sum: axis out of range");
  std::vector<uint64_t> shape = a.shape;
  shape.erase(shape.begin() + axis);
  auto out = ArrayImpl::make(ArrayKind::Expr, shape);
  with_elems(a, [&](const auto& src) { axis_sums(src, a.shape.data(), a.ndim(), axis, out->exprs.data()); });
  return out;
}

}  // namespace vexo::array
