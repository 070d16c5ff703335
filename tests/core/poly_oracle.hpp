// Test-side helpers for expressions: building them from literal lists,
// reading terms back as lists, random polynomials with negated literals and
// big coefficients, and brute-force evaluation under 0/1 and -1/+1 values
// that shares no code with the library's own evaluation.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/var_set.hpp"
#include "vexo/energy.hpp"

namespace poly_oracle {

using vexo::energy_t;

struct TermSpec {
  energy_t coeff;
  std::vector<uint32_t> lits;
};

inline uint32_t neg(uint32_t v) { return v | VarSet::kNegBit; }

inline ExprImpl make_expr(const energy_t& constant, const std::vector<TermSpec>& terms) {
  ExprImpl e;
  e.constant = constant;
  for (const TermSpec& t : terms) e.push_term(TermImpl(t.coeff, t.lits.data(), static_cast<uint32_t>(t.lits.size())));
  return e;
}

inline std::vector<uint32_t> literals(const TermImpl& t) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < t.degree(); ++i) out.push_back(t.vars.at(i));
  return out;
}

// Counted terms in index order as specs.
inline std::vector<TermSpec> terms_of(const ExprImpl& e) {
  std::vector<TermSpec> out;
  for (uint64_t i = 0; i < e.term_count(); ++i) out.push_back({e.term_at(i).coeff, literals(e.term_at(i))});
  return out;
}

// Fresh variables named prefix0, prefix1, ... with ascending ids.
inline std::vector<uint32_t> new_vars(const std::string& prefix, int n) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < n; ++i) ids.push_back(VarSet::instance().new_var((prefix + std::to_string(i)).c_str()));
  return ids;
}

// A coefficient around +-2^100 or a small one, zero now and then.
inline energy_t random_coeff(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0:
      return 0;
    case 1:
    case 2: {
      energy_t big = energy_t(rng()) << 64;
      big += rng();
      big <<= rng() % 40;
      return (rng() & 1) ? energy_t(-big) : big;
    }
    default:
      return static_cast<int64_t>(rng() % 21) - 10;
  }
}

// Random polynomial over `vars`: degrees 0-5, repeated and negated literals.
inline ExprImpl random_expr(std::mt19937_64& rng, const std::vector<uint32_t>& vars, int terms, int max_degree = 5) {
  std::vector<TermSpec> specs;
  for (int t = 0; t < terms; ++t) {
    TermSpec s{random_coeff(rng), {}};
    const int degree = static_cast<int>(rng() % (max_degree + 1));
    for (int d = 0; d < degree; ++d) {
      uint32_t lit = vars[rng() % vars.size()];
      if (rng() % 3 == 0) lit = neg(lit);
      s.lits.push_back(lit);
    }
    specs.push_back(std::move(s));
  }
  return make_expr(random_coeff(rng), specs);
}

// Value with variable vars[i] set to bit i of `bits`. Binary: ~x = 1 - x.
// Spin: bit 1 means +1, bit 0 means -1, and ~s = -s. The terms are read
// once, so one evaluator serves every assignment.
class Evaluator {
 public:
  Evaluator(const ExprImpl& e, const std::vector<uint32_t>& vars) : constant_(e.constant) {
    for (const TermSpec& t : terms_of(e)) {
      Term term{t.coeff, {}};
      for (uint32_t lit : t.lits) {
        int index = -1;
        for (size_t i = 0; i < vars.size(); ++i) {
          if (vars[i] == (lit & VarSet::kIdMask)) index = static_cast<int>(i);
        }
        term.lits.push_back({index, (lit & VarSet::kNegBit) != 0});
      }
      terms_.push_back(std::move(term));
    }
  }

  energy_t operator()(uint64_t bits, bool spin) const {
    energy_t total = constant_;
    for (const Term& t : terms_) {
      int product = 1;
      for (const Lit& l : t.lits) {
        int v = l.index < 0 ? 0 : static_cast<int>((bits >> l.index) & 1);
        if (spin) v = v ? 1 : -1;
        if (l.negated) v = spin ? -v : 1 - v;
        product *= v;
      }
      if (product != 0) total += t.coeff * product;
    }
    return total;
  }

 private:
  struct Lit {
    int index;  // position in vars; -1 for a variable outside them (value 0)
    bool negated;
  };
  struct Term {
    energy_t coeff;
    std::vector<Lit> lits;
  };
  energy_t constant_;
  std::vector<Term> terms_;
};

inline energy_t evaluate(const ExprImpl& e, const std::vector<uint32_t>& vars, uint64_t bits, bool spin) {
  return Evaluator(e, vars)(bits, spin);
}

}  // namespace poly_oracle
