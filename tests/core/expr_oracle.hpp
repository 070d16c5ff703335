// Test helpers shared by the model, evaluation and solution tests: seeded
// random expressions (unsimplified, with repeats, negations and big
// coefficients) and a direct evaluator of an expression under an
// assignment, used as the independent oracle.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/expr_impl.hpp"
#include "vexo/energy.hpp"

namespace vexo_test {

using vexo::energy_t;
constexpr uint32_t kNeg = 0x80000000u;

// Value of e with variable id v worth value[v]; a negated literal is 1 - v.
inline energy_t direct_value(const ExprImpl& e, const std::vector<energy_t>& value) {
  energy_t sum = e.constant;
  for (uint64_t k = 0; k < e.term_count(); ++k) {
    const TermImpl& t = e.term_at(k);
    energy_t p = t.coeff;
    for (uint32_t j = 0; j < t.degree(); ++j) {
      const uint32_t lit = t.vars.at(j);
      const energy_t& v = value.at(lit & ~kNeg);
      p *= (lit & kNeg) != 0 ? energy_t(1 - v) : v;
    }
    sum += p;
  }
  return sum;
}

// A coefficient that is small, zero, or well beyond 64 bits, either sign.
inline energy_t random_coeff(std::mt19937_64& rng) {
  energy_t c;
  switch (rng() % 4) {
    case 0: c = energy_t(rng() % 7); break;
    case 1: c = (energy_t(rng()) << 64) | energy_t(rng()); break;
    case 2: c = energy_t(rng() >> 1); break;
    default: c = (energy_t(rng()) << 6) + 3; break;
  }
  return (rng() & 1) ? energy_t(-c) : c;
}

// Unsimplified: degrees 0..max_degree, literals over ids[0..], repeats and
// complementary pairs allowed, some negated.
inline ExprImpl random_expr(std::mt19937_64& rng, const std::vector<uint32_t>& ids, uint32_t max_degree,
                            uint32_t terms) {
  ExprImpl e;
  e.constant = random_coeff(rng);
  for (uint32_t k = 0; k < terms; ++k) {
    const uint32_t d = static_cast<uint32_t>(rng() % (max_degree + 1));
    std::vector<uint32_t> lits(d);
    for (uint32_t& l : lits) l = ids[rng() % ids.size()] | ((rng() % 3 == 0) ? kNeg : 0u);
    e.push_term(TermImpl(random_coeff(rng), lits.data(), d));
  }
  return e;
}

// Words for an assignment of model variables: bit i = bit i of `mask`.
inline std::vector<uint64_t> words_of(uint64_t mask, uint64_t n) {
  std::vector<uint64_t> w((n + 63) / 64, 0);
  if (!w.empty()) w[0] = n >= 64 ? mask : (mask & ((uint64_t{1} << n) - 1));
  return w;
}

}  // namespace vexo_test
