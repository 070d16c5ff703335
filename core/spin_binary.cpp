// Spin/binary conversion: a term of degree d expands by repeated
// ExprImpl::mul into up to 2^d products. When a term repeats a literal,
// products with equal literal multisets are merged (plain simplification)
// as the expansion goes, which keeps x*x*...*x linear in its degree; the
// target simplification depends only on each term's literal multiset and
// adds coefficients, so the final result is the same as without merging.
#include "core/spin_binary.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/simplify.hpp"

namespace vexo {

namespace {

// Partial products of a term with repeated literals are merged once they
// hold more terms than this; below it merging would cost more than it saves.
constexpr uint64_t kMergeAbove = 64;

bool repeats_a_literal(const TermImpl& t) {
  const uint32_t degree = t.degree();
  if (degree < 2) return false;
  std::vector<uint32_t> literals(degree);
  for (uint32_t i = 0; i < degree; ++i) literals[i] = t.vars.at(i);
  std::sort(literals.begin(), literals.end());
  return std::adjacent_find(literals.begin(), literals.end()) != literals.end();
}

// acc += part, by the rule of ExprImpl::iadd_expr but moving the terms.
void add_moved(ExprImpl& acc, ExprImpl&& part) {
  acc.constant += part.constant;
  if (part.has_first()) acc.push_term(std::move(part.first_term));
  acc.rest_terms.reserve(acc.rest_terms.size() + part.rest_terms.size());
  for (TermImpl& t : part.rest_terms) acc.rest_terms.push_back(std::move(t));
}

// c * prod(constant + scale * l) over t's literals.
ExprImpl expand_term(const TermImpl& t, int constant, int scale) {
  ExprImpl product;
  product.constant = t.coeff;
  const bool merge = repeats_a_literal(t);
  const uint32_t degree = t.degree();
  for (uint32_t i = 0; i < degree; ++i) {
    ExprImpl factor(t.vars.at(i));
    factor.first_term.coeff = scale;
    factor.constant = constant;
    product = product.mul(factor);
    if (merge && product.term_count() > kMergeAbove) product = expr_simplify(product);
  }
  return product;
}

}  // namespace

void spin_term_to_binary(ExprImpl& acc, const TermImpl& t) { add_moved(acc, expand_term(t, -1, 2)); }

void binary_term_to_spin(uint32_t max_degree, ExprImpl& acc, const TermImpl& t) {
  ExprImpl product = expand_term(t, 1, 1);
  const uint32_t degree = t.degree();
  if (degree < max_degree) product.imul_int(energy_t(1) << (max_degree - degree));
  add_moved(acc, std::move(product));
}

ExprImpl expr_spin_to_binary(const ExprImpl& e) {
  ExprImpl acc;
  acc.constant = e.constant;
  const uint64_t n = e.term_count();
  for (uint64_t i = 0; i < n; ++i) spin_term_to_binary(acc, e.term_at(i));
  return expr_simplify_as_binary(acc);
}

ExprImpl expr_binary_to_spin(const ExprImpl& e) {
  const uint64_t n = e.term_count();
  uint32_t max_degree = 0;
  for (uint64_t i = 0; i < n; ++i) max_degree = std::max(max_degree, e.term_at(i).degree());
  ExprImpl acc;
  acc.constant = e.constant * (energy_t(1) << max_degree);
  for (uint64_t i = 0; i < n; ++i) binary_term_to_spin(max_degree, acc, e.term_at(i));
  return expr_simplify_as_spin(acc);
}

}  // namespace vexo
