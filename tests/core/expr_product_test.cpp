// Products and squares of expressions: the documented slot layouts, values
// against brute force, and the parallel row loops against a slot-by-slot
// oracle computed from the layout formulas.
#include <gtest/gtest.h>

#include <random>

#include "core/expr_impl.hpp"
#include "poly_oracle.hpp"

namespace {

using namespace poly_oracle;

// Each case holds one expected result, a.mul(b) or a.sqr() when square is set, written as the
// constant plus the terms in slot order.
struct LayoutCase {
  const char* name;
  ExprImpl a;
  ExprImpl b;  // unused for squares
  bool square;
  energy_t constant;
  std::vector<TermSpec> terms;
};

// The comparison is positional, so a result with the right value but another term order still
// fails. The size check prints the whole expression.
void expect_terms(const ExprImpl& got, const energy_t& constant, const std::vector<TermSpec>& want) {
  EXPECT_EQ(got.constant, constant);
  const std::vector<TermSpec> terms = terms_of(got);
  ASSERT_EQ(terms.size(), want.size()) << got.str();
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(terms[i].coeff, want[i].coeff);
    EXPECT_EQ(terms[i].lits, want[i].lits);
  }
}

TEST(ExprProductTest, DocumentedLayouts) {
  const std::vector<uint32_t> v = new_vars("pl", 2);
  const uint32_t x = v[0], y = v[1];
  // For (x+y+3)^2 the constant is 9. Row x gives x*x, 2*3*x = 6*x and 2*x*y; row y gives y*y and
  // 6*y. Nothing is merged, and x*~x is kept rather than cancelled.
  LayoutCase cases[] = {
      {"zero times x+2", ExprImpl(), make_expr(2, {{1, {x}}}), false, 0, {}},
      {"zero squared", ExprImpl(), ExprImpl(), true, 0, {}},
      {"3 times x+2", make_expr(3, {}), make_expr(2, {{1, {x}}}), false, 6, {{3, {x}}}},
      {"(x+1)(y+2)", make_expr(1, {{1, {x}}}), make_expr(2, {{1, {y}}}), false, 2, {{1, {y}}, {2, {x}}, {1, {x, y}}}},
      {"(x+y+3)^2",
       make_expr(3, {{1, {x}}, {1, {y}}}),
       ExprImpl(),
       true,
       9,
       {{1, {x, x}}, {6, {x}}, {2, {x, y}}, {1, {y, y}}, {6, {y}}}},
      {"(x-2y)^2", make_expr(0, {{1, {x}}, {-2, {y}}}), ExprImpl(), true, 0, {{1, {x, x}}, {-4, {x, y}}, {4, {y, y}}}},
      {"~x * ~x", make_expr(0, {{1, {neg(x)}}}), make_expr(0, {{1, {neg(x)}}}), false, 0, {{1, {neg(x), neg(x)}}}},
      {"x * ~x", make_expr(0, {{1, {x}}}), make_expr(0, {{1, {neg(x)}}}), false, 0, {{1, {x, neg(x)}}}},
      // Rows run along B when B has more terms; the slots stay A-major.
      {"(x+y)(x+y+x*y)",
       make_expr(0, {{1, {x}}, {1, {y}}}),
       make_expr(0, {{1, {x}}, {1, {y}}, {5, {x, y}}}),
       false,
       0,
       {{1, {x, x}}, {1, {x, y}}, {5, {x, x, y}}, {1, {y, x}}, {1, {y, y}}, {5, {y, x, y}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_terms(c.square ? c.a.sqr() : c.a.mul(c.b), c.constant, c.terms);
  }
}

TEST(ExprProductTest, ZeroCoefficientInSlotZeroIsNotCounted) {
  const std::vector<uint32_t> v = new_vars("pz", 2);
  ExprImpl a = make_expr(0, {{1, {v[0]}}});
  // This is pushed straight into rest_terms, so a holds pz0 and 0*pz1. z's two terms go in the
  // same way, and z's constant stays 0.
  a.rest_terms.push_back(TermImpl(0, &v[1], 1));  // a counted further term with coefficient 0
  ExprImpl z;
  z.rest_terms.push_back(TermImpl(0, &v[0], 1));
  z.rest_terms.push_back(TermImpl(2, &v[1], 1));
  // With both constants 0, only the four pairs remain: 0*pz0*pz0, 0*pz0*pz1, 2*pz1*pz0 and
  // 0*pz1*pz1.
  const ExprImpl p = z.mul(a);
  // Slot 0 (0*pz0*pz0) is an absent first term; the other zero slots count.
  EXPECT_EQ(p.rest_terms.size(), 3u);
  // The count equals the rest_terms size alone, so the zero first slot adds nothing to it.
  EXPECT_EQ(p.term_count(), 3u);
  EXPECT_EQ(p.str(), "0*pz0*pz1 +2*pz1*pz0 +0*pz1*pz1");
}

TEST(ExprProductTest, ProductsAndSquaresKeepTheValue) {
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const std::vector<uint32_t> v = new_vars("pv" + std::to_string(seed) + "_", 6);
    const ExprImpl a = random_expr(rng, v, 1 + rng() % 12, 3);
    const ExprImpl b = random_expr(rng, v, 1 + rng() % 12, 3);
    const ExprImpl ab = a.mul(b);
    const ExprImpl aa = a.sqr();
    // self is both operands of mul and then the target of the assignment.
    ExprImpl self = a;
    self = self.mul(self);
    const Evaluator of_a(a, v), of_b(b, v), of_ab(ab, v), of_aa(aa, v), of_self(self, v);
    // The 64 masks cover every assignment of the six variables, each tried with the spin flag off
    // and on.
    for (uint64_t bits = 0; bits < 64; ++bits) {
      for (bool spin : {false, true}) {
        const energy_t va = of_a(bits, spin);
        ASSERT_EQ(of_ab(bits, spin), va * of_b(bits, spin)) << bits;
        ASSERT_EQ(of_aa(bits, spin), va * va) << bits;
        ASSERT_EQ(of_self(bits, spin), va * va) << bits;
      }
    }
  }
}

// Slot s of the product layout, computed directly from the formulas.
TermSpec product_slot(const ExprImpl& a, const std::vector<TermSpec>& ta, const ExprImpl& b,
                      const std::vector<TermSpec>& tb, uint64_t s) {
  auto cat = [](std::vector<uint32_t> l, const std::vector<uint32_t>& r) {
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  // The layout is a.constant times each term of b (only if a.constant is nonzero), then b.constant
  // times each term of a (likewise), then all pairs A-major. For (x+1)(y+2) that gives y, 2*x,
  // x*y.
  if (!a.constant.is_zero()) {
    if (s < tb.size()) return {tb[s].coeff * a.constant, tb[s].lits};
    s -= tb.size();
  }
  if (!b.constant.is_zero()) {
    if (s < ta.size()) return {ta[s].coeff * b.constant, ta[s].lits};
    s -= ta.size();
  }
  // Pairs are A-major: with three terms in b, s = 4 gives i = 1, j = 1.
  const uint64_t i = s / tb.size(), j = s % tb.size();
  return {ta[i].coeff * tb[j].coeff, cat(ta[i].lits, tb[j].lits)};
}

TermSpec square_slot_oracle(const std::vector<TermSpec>& t, const energy_t& c, uint64_t i, uint64_t k) {
  // k-th entry of row i.
  auto cat = [](std::vector<uint32_t> l, const std::vector<uint32_t>& r) {
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  // Row i opens with the term's square, whose literal list is doubled.
  if (k == 0) return {t[i].coeff * t[i].coeff, cat(t[i].lits, t[i].lits)};
  if (!c.is_zero()) {
    // Only when c is nonzero, the next entry is twice the term times c. The decrement shifts the
    // cross terms back by that one slot.
    if (k == 1) return {t[i].coeff * c * 2, t[i].lits};
    --k;
  }
  // Cross terms pair row i with each later term, so k = 1 gives j = i + 1. c squared goes into the
  // constant, not into any slot.
  const uint64_t j = i + k;
  return {t[i].coeff * t[j].coeff * 2, cat(t[i].lits, t[j].lits)};
}

void expect_slots(const ExprImpl& got, const std::vector<TermSpec>& want) {
  // Slot 0 is first_term and slot s is rest_terms[s - 1]. The first mismatch stops the check.
  ASSERT_EQ(got.rest_terms.size() + 1, want.size());
  for (uint64_t s = 0; s < want.size(); ++s) {
    const TermImpl& t = s == 0 ? got.first_term : got.rest_terms[s - 1];
    ASSERT_EQ(t.coeff, want[s].coeff) << "slot " << s;
    ASSERT_EQ(literals(t), want[s].lits) << "slot " << s;
  }
}

// Sizes around the parallel thresholds: 999/1000 pairs for products, 45/46
// terms for squares, 999/1000 terms for the scaled copies. The ctest run
// with four workers takes the parallel paths.
TEST(ExprProductTest, LayoutAtTheParallelThresholds) {
  std::mt19937_64 rng(77);
  const std::vector<uint32_t> v = new_vars("pt", 12);
  struct Case {
    int na, nb;
  } cases[] = {{27, 37}, {40, 25}, {25, 40}, {1, 999}, {1000, 1}, {1, 1000}, {50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.na << " x " << c.nb);
    const ExprImpl a = random_expr(rng, v, c.na, 3);
    const ExprImpl b = random_expr(rng, v, c.nb, 3);
    const ExprImpl p = a.mul(b);
    const uint64_t na = a.term_count(), nb = b.term_count();
    // For example, na = 27 and nb = 37 with both constants nonzero give 37 + 27 + 999 = 1063
    // slots.
    const uint64_t total = (a.constant.is_zero() ? 0 : nb) + (b.constant.is_zero() ? 0 : na) + na * nb;
    std::vector<TermSpec> want;
    const std::vector<TermSpec> ta = terms_of(a), tb = terms_of(b);
    for (uint64_t s = 0; s < total; ++s) want.push_back(product_slot(a, ta, b, tb, s));
    expect_slots(p, want);
  }
  for (int n : {45, 46, 120}) {
    for (bool with_constant : {false, true}) {
      SCOPED_TRACE(testing::Message() << "square of " << n << (with_constant ? " with constant" : ""));
      std::vector<TermSpec> specs;
      // Each term is a plain literal times a negated one, so every square and cross term carries
      // negations.
      for (int i = 0; i < n; ++i) specs.push_back({random_coeff(rng) + 1, {v[rng() % v.size()], neg(v[i % v.size()])}});
      // A constant of -5 adds the 2*c*t[i] entry to every row; 0 leaves it out.
      const ExprImpl e = make_expr(with_constant ? -5 : 0, specs);
      const std::vector<TermSpec> t = terms_of(e);
      std::vector<TermSpec> want;
      for (uint64_t i = 0; i < t.size(); ++i) {
        // Row i has n - i entries, one more with the constant. So 45 terms give 45*46/2 = 1035
        // slots without it and 1080 with it.
        for (uint64_t k = 0; k < t.size() - i + (with_constant ? 1 : 0); ++k)
          want.push_back(square_slot_oracle(t, e.constant, i, k));
      }
      expect_slots(e.sqr(), want);
    }
  }
}

}  // namespace
