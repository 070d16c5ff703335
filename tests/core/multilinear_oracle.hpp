// Test oracles over value tables: the unique multilinear coefficients of a
// table in the 0/1 basis (Moebius transform) and in the -1/+1 basis (Walsh
// transform), a check that an expression is exactly such a polynomial, an
// evaluator with caller-chosen literal values, and a term-for-term
// comparison of two expressions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/expr_impl.hpp"
#include "vexo/energy.hpp"

namespace multilinear_oracle {

using vexo::energy_t;

// constant + sum over the counted terms of coeff * prod value(literal).
inline energy_t eval_with(const ExprImpl& e, const std::function<energy_t(uint32_t)>& value) {
  energy_t sum = e.constant;
  for (uint64_t i = 0; i < e.term_count(); ++i) {
    const TermImpl& t = e.term_at(i);
    energy_t product = t.coeff;
    for (uint32_t j = 0; j < t.degree(); ++j) product *= value(t.vars.at(j));
    sum += product;
  }
  return sum;
}

// c[S] with f(x) = sum over S of c[S] * prod_{i in S} x_i, x_i = bit i.
inline std::vector<energy_t> moebius(std::vector<energy_t> f) {
  for (size_t bit = 1; bit < f.size(); bit <<= 1)
    for (size_t m = 0; m < f.size(); ++m)
      if (m & bit) f[m] -= f[m ^ bit];
  return f;
}

// c[S] with f(s) = sum over S of c[S] * prod_{i in S} s_i, s_i = +1 when bit
// i is set and -1 otherwise; fails the test when some c[S] is no integer.
inline std::vector<energy_t> walsh(std::vector<energy_t> f) {
  for (size_t bit = 1; bit < f.size(); bit <<= 1)
    for (size_t m = 0; m < f.size(); ++m)
      if (m & bit) {
        const energy_t minus = f[m ^ bit], plus = f[m];
        f[m ^ bit] = plus + minus;
        f[m] = plus - minus;
      }
  const energy_t n = f.size();
  for (energy_t& c : f) {
    EXPECT_EQ(c % n, 0) << "spin coefficient is no integer";
    c /= n;
  }
  return f;
}

// Whether e is exactly the multilinear polynomial c over vars (vars[i] is
// bit i): constant c[0], and one term per non-zero c[S], S non-empty, with
// plain literals in strictly ascending id.
inline testing::AssertionResult is_multilinear(const ExprImpl& e, const std::vector<energy_t>& c,
                                               const std::vector<uint32_t>& vars) {
  if (e.constant != c[0]) return testing::AssertionFailure() << "constant " << e.constant << " != " << c[0];
  std::map<uint64_t, energy_t> seen;
  for (uint64_t i = 0; i < e.term_count(); ++i) {
    const TermImpl& t = e.term_at(i);
    uint64_t mask = 0;
    for (uint32_t j = 0; j < t.degree(); ++j) {
      const uint32_t l = t.vars.at(j);
      if (j > 0 && l <= t.vars.at(j - 1)) return testing::AssertionFailure() << "unordered term " << t.str();
      size_t bit = 0;
      while (bit < vars.size() && vars[bit] != l) ++bit;
      if (bit == vars.size()) return testing::AssertionFailure() << "foreign or negated literal in " << t.str();
      mask |= uint64_t{1} << bit;
    }
    if (mask == 0) return testing::AssertionFailure() << "term " << t.str() << " without literals";
    if (!seen.emplace(mask, t.coeff).second) return testing::AssertionFailure() << "monomial twice: " << t.str();
  }
  for (uint64_t m = 1; m < c.size(); ++m) {
    const auto it = seen.find(m);
    if (it != seen.end() && it->second == 0) return testing::AssertionFailure() << "zero coefficient kept";
    const energy_t got = it == seen.end() ? energy_t(0) : it->second;
    if (got != c[m]) return testing::AssertionFailure() << "monomial " << m << ": " << got << " != " << c[m];
  }
  return testing::AssertionSuccess();
}

// The same constant and the same counted terms in the same order, literal
// for literal.
inline testing::AssertionResult same_terms(const ExprImpl& a, const ExprImpl& b) {
  if (a.constant != b.constant) return testing::AssertionFailure() << "constants differ";
  if (a.term_count() != b.term_count())
    return testing::AssertionFailure() << "term counts " << a.term_count() << " != " << b.term_count();
  for (uint64_t i = 0; i < a.term_count(); ++i) {
    const TermImpl& s = a.term_at(i);
    const TermImpl& t = b.term_at(i);
    bool same = s.coeff == t.coeff && s.degree() == t.degree();
    for (uint32_t j = 0; same && j < s.degree(); ++j) same = s.vars.at(j) == t.vars.at(j);
    if (!same) return testing::AssertionFailure() << "term " << i << ": " << s.str() << " vs " << t.str();
  }
  return testing::AssertionSuccess();
}

}  // namespace multilinear_oracle
