// One-hot decoding and sums. A one-hot group sums its values in wrapping
// 32-bit arithmetic and decodes to the last position holding 1 only when
// that sum is 1. The whole sum splits the elements into one static range
// per worker and joins the partial sums by moving their terms; the axis sum
// gives every output to one worker.
#include "arrays/array_reduce.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "arrays/array_gather.hpp"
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

ExprImpl sum(const ExprImpl* const* exprs, uint64_t n) {
  const uint32_t workers = thread_count();
  ExprImpl result;
  if (workers < 2 || n < kParallelMinItems) {
    for (uint64_t i = 0; i < n; ++i) append_in_order(result, *exprs[i]);
    return result;
  }
  std::vector<ExprImpl> partial(workers);
  run_ranges(workers, [&](uint32_t k) {
    const uint64_t begin = n / workers * k + n % workers * k / workers;
    const uint64_t end = n / workers * (k + 1) + n % workers * (k + 1) / workers;
    for (uint64_t i = begin; i < end; ++i) append_in_order(partial[k], *exprs[i]);
  });
  // Join: partial k's terms (its first slot, when present, then the
  // further ones) land at offset[k] of the result's further terms. The
  // slots are made once on this thread; the moves and the release of each
  // partial run on the workers again.
  std::vector<uint64_t> offset(workers + 1, 0);
  for (uint32_t k = 0; k < workers; ++k) {
    offset[k + 1] = offset[k] + partial[k].term_count();
    result.constant += partial[k].constant;
  }
  result.rest_terms.resize(offset[workers]);
  run_ranges(workers, [&](uint32_t k) {
    ExprImpl& p = partial[k];
    uint64_t at = offset[k];
    if (p.has_first()) result.rest_terms[at++] = std::move(p.first_term);
    for (TermImpl& t : p.rest_terms) result.rest_terms[at++] = std::move(t);
    p = ExprImpl();
  });
  return result;
}

namespace {
// Kinds whose exprs buffer already holds each element as an expression
// (Expr; VarInt: the variable's expression; ExprExpr: the penalty), so the
// sums read it in place instead of converting a copy.
bool holds_exprs(const ArrayImpl& a) {
  return a.kind == ArrayKind::Expr || a.kind == ArrayKind::VarInt || a.kind == ArrayKind::ExprExpr;
}
}  // namespace

ExprImpl sum(const ArrayImpl& a) {
  if (holds_exprs(a)) return sum(a.exprs.data(), a.exprs.size());
  const std::unique_ptr<ArrayImpl> e = a.to_expr();
  return sum(e->exprs.data(), e->exprs.size());
}

void vector_sum_flat(const void* src, int code, const uint64_t* shape, uint64_t ndim, int axis, ExprImpl** out) {
  if (code != 0 && code != 1 && code != 2) return;  // an unknown buffer is neither read nor written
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
  auto add_into = [&](uint64_t j) {
    const uint64_t base = kept.base(j);
    ExprImpl& o = *out[j];
    for (uint64_t k = 0; k < len; ++k) {
      const uint64_t i = base + k * step;
      switch (code) {
        case 0: o.iadd_expr(*static_cast<const ExprImpl* const*>(src)[i]); break;
        case 1: o.iadd_var(static_cast<const uint32_t*>(src)[i]); break;
        default: o.push_term(*static_cast<const TermImpl* const*>(src)[i]); break;
      }
    }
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

std::unique_ptr<ArrayImpl> vector_sum(const ArrayImpl& a, int axis) {
  if (a.ndim() == 0) throw std::invalid_argument("vector_sum: ndim must be >= 1");
  if (axis < 0 || static_cast<uint64_t>(axis) >= a.ndim()) throw std::out_of_range("vector_sum: axis out of range");
  std::vector<uint64_t> shape = a.shape;
  shape.erase(shape.begin() + axis);
  auto out = ArrayImpl::make(ArrayKind::Expr, shape);
  // Adding a literal appends the same term 1*x as adding its expression,
  // so Var arrays skip the conversion too. Terms and coefficients are
  // converted: a zero term must vanish, as it does in its expression.
  if (holds_exprs(a)) {
    vector_sum_flat(a.exprs.data(), 0, a.shape.data(), a.ndim(), axis, out->exprs.data());
  } else if (a.kind == ArrayKind::Var) {
    vector_sum_flat(a.vars.data(), 1, a.shape.data(), a.ndim(), axis, out->exprs.data());
  } else {
    const std::unique_ptr<ArrayImpl> e = a.to_expr();
    vector_sum_flat(e->exprs.data(), 0, a.shape.data(), a.ndim(), axis, out->exprs.data());
  }
  return out;
}

}  // namespace vexo::array
