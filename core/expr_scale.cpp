// Multiplication of an expression by an integer or one term, exact
// division, and coefficient statistics. Division computes every quotient
// (one divide_qr per coefficient, in parallel for large expressions) before
// it changes anything, so a failed division leaves the expression as it was.
#include "core/expr_scale.hpp"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/parallel.hpp"
#include "core/simplify.hpp"

void ExprImpl::imul_int(vexo::energy_t k) {
  constant *= k;
  if (has_first()) first_term.coeff *= k;
  vexo::par_for(rest_terms.size(), [&](uint64_t i) { rest_terms[i].coeff *= k; });
}

void ExprImpl::idiv_int(vexo::energy_t k) {
  if (k.is_zero()) throw std::runtime_error("Division by zero");
  vexo::energy_t new_constant;
  vexo::energy_t rem;
  divide_qr(constant, k, new_constant, rem);
  if (!rem.is_zero()) throw std::runtime_error("Indivisible division in Expr constant");

  bool failed = false;
  const bool first = has_first();
  vexo::energy_t new_first;
  if (first) {
    divide_qr(first_term.coeff, k, new_first, rem);
    failed = !rem.is_zero();
  }
  std::vector<vexo::energy_t> quotients;
  if (!failed) {
    quotients.resize(rest_terms.size());
    std::atomic<bool> any_rest_failed{false};
    vexo::par_for(rest_terms.size(), [&](uint64_t i) {
      vexo::energy_t r;
      divide_qr(rest_terms[i].coeff, k, quotients[i], r);
      if (!r.is_zero()) any_rest_failed.store(true, std::memory_order_relaxed);
    });
    failed = any_rest_failed.load();
  }
  if (failed) throw std::runtime_error("Indivisible division in Expr term");

  // Commit: swaps only, nothing here can throw.
  constant.swap(new_constant);
  if (first) first_term.coeff.swap(new_first);
  vexo::par_for(rest_terms.size(), [&](uint64_t i) { rest_terms[i].coeff.swap(quotients[i]); });
}

namespace vexo {

void expr_imul_term_direct(ExprImpl& e, const energy_t& c, int32_t id0, int32_t id1, const int32_t* more) {
  ExprImpl factor;
  factor.push_term(TermImpl(c, VarArray::from_list(id0, id1, more)));
  e = e.mul(factor);
}

energy_t expr_gcd(const ExprImpl& e) {
  energy_t g = abs(e.constant);
  if (e.has_first()) g = gcd(g, abs(e.first_term.coeff));
  for (const TermImpl& t : e.rest_terms) {
    if (!t.coeff.is_zero()) g = gcd(g, abs(t.coeff));
  }
  return g;
}

namespace {
template <class Keep>
energy_t sum_of_simplified(const ExprImpl& e, Keep keep) {
  const ExprImpl s = expr_simplify_as_binary(e);
  energy_t sum = s.constant;
  if (s.has_first() && keep(s.first_term.coeff)) sum += s.first_term.coeff;
  for (const TermImpl& t : s.rest_terms) {
    if (keep(t.coeff)) sum += t.coeff;
  }
  return sum;
}
}  // namespace

energy_t expr_pos_sum(const ExprImpl& e) {
  return sum_of_simplified(e, [](const energy_t& v) { return v.sign() > 0; });
}

energy_t expr_neg_sum(const ExprImpl& e) {
  return sum_of_simplified(e, [](const energy_t& v) { return v.sign() < 0; });
}

}  // namespace vexo
