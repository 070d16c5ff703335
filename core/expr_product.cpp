// Products and squares of expressions. The result is sized once and every
// term has a slot fixed by index arithmetic, so rows of the product (along
// the operand with more terms) or of the square can be built by workers
// writing in place, with the same layout for any worker count.
#include <vector>

#include "core/expr_impl.hpp"
#include "core/parallel.hpp"

namespace {

// Runs row(r) for r < rows: in order on the caller's thread, or in chunks
// of whole rows on thread_count() workers when `parallel` holds.
template <class Row>
void run_rows(uint64_t rows, bool parallel, Row&& row) {
  const uint32_t workers = vexo::thread_count();
  if (!parallel || workers < 2) {
    for (uint64_t r = 0; r < rows; ++r) row(r);
    return;
  }
  vexo::detail::run_chunks(workers, rows, [&row](uint64_t begin, uint64_t end) {
    for (uint64_t r = begin; r < end; ++r) row(r);
  });
}

// Products and squares go parallel at this many pairs of terms.
constexpr uint64_t kParallelMinPairs = 1000;

}  // namespace

ExprImpl ExprImpl::mul(const ExprImpl& other) const {
  const std::vector<const TermImpl*> a = flat_term_ptrs();
  const std::vector<const TermImpl*> b = other.flat_term_ptrs();
  const uint64_t na = a.size();
  const uint64_t nb = b.size();
  const bool scale_b = !constant.is_zero();
  const bool scale_a = !other.constant.is_zero();

  ExprImpl result;
  result.constant = constant * other.constant;
  const uint64_t total = (scale_b ? nb : 0) + (scale_a ? na : 0) + na * nb;
  if (total == 0) return result;
  result.rest_terms.resize(total - 1);

  uint64_t p = 0;
  if (scale_b) {
    vexo::par_for(nb, [&](uint64_t j) { result.write_term(p + j, TermImpl::scale(*b[j], constant)); });
    p += nb;
  }
  if (scale_a) {
    vexo::par_for(na, [&](uint64_t i) { result.write_term(p + i, TermImpl::scale(*a[i], other.constant)); });
    p += na;
  }
  const bool parallel = na * nb >= kParallelMinPairs;
  if (nb > na) {
    run_rows(nb, parallel, [&](uint64_t j) {
      for (uint64_t i = 0; i < na; ++i) result.write_term(p + i * nb + j, TermImpl::multiply(*a[i], *b[j]));
    });
  } else {
    run_rows(na, parallel, [&](uint64_t i) {
      const uint64_t row = p + i * nb;
      for (uint64_t j = 0; j < nb; ++j) result.write_term(row + j, TermImpl::multiply(*a[i], *b[j]));
    });
  }
  return result;
}

ExprImpl ExprImpl::sqr() const {
  const std::vector<const TermImpl*> e = flat_term_ptrs();
  const uint64_t n = e.size();
  const uint64_t h = constant.is_zero() ? 0 : 1;

  ExprImpl result;
  result.constant = constant * constant;
  const uint64_t total = n + n * (n - (n > 0 ? 1 : 0)) / 2 + h * n;
  if (total == 0) return result;
  result.rest_terms.resize(total - 1);

  const vexo::energy_t twice_c = constant * 2;
  const bool parallel = n > 0 && n * (n - 1) >= 2 * kParallelMinPairs;
  run_rows(n, parallel, [&](uint64_t i) {
    // Row i holds E[i]^2, then 2c*E[i] when c != 0, then 2*E[i]*E[j] for j > i.
    uint64_t slot = i * n - i * (i - (i > 0 ? 1 : 0)) / 2 + h * i;
    result.write_term(slot++, TermImpl::multiply(*e[i], *e[i]));
    if (h) result.write_term(slot++, TermImpl::scale(*e[i], twice_c));
    for (uint64_t j = i + 1; j < n; ++j) {
      TermImpl t = TermImpl::multiply(*e[i], *e[j]);
      t.coeff *= 2;
      result.write_term(slot++, std::move(t));
    }
  });
  return result;
}
