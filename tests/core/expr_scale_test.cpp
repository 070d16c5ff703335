// Scaling, exact division (a failed division leaves the expression exactly
// as it was), multiplication by a raw term, the coefficient gcd and the
// value bounds from the positive and negative coefficient sums.
#include "core/expr_scale.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "poly_oracle.hpp"

namespace {

using namespace poly_oracle;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Multiplying by -1 must print exactly like negate; then scaling by 2^80 turns 3, 1 and -2 into
// 3*2^80, 2^80 and -2*2^80, with no overflow at the 64-bit boundary.
TEST(ExprScaleTest, ImulInt) {
  const std::vector<uint32_t> v = new_vars("s", 2);
  ExprImpl e = make_expr(3, {{1, {v[0]}}, {-2, {v[1]}}});
  ExprImpl negated = e;
  negated.negate();
  ExprImpl by_minus_one = e;
  by_minus_one.imul_int(-1);
  EXPECT_EQ(by_minus_one.str(), negated.str());
  e.imul_int(energy_t(1) << 80);
  EXPECT_EQ(e.str(), "3626777458843887524118528 +1208925819614629174706176*s0 -2417851639229258349412352*s1");
  // Times 0: the first term becomes absent, the further one stays counted.
  ExprImpl xy = make_expr(0, {{1, {v[0]}}, {1, {v[1]}}});
  xy.imul_int(0);
  // Only the zero further term is counted; the absent first slot adds nothing to the count.
  EXPECT_EQ(xy.term_count(), 1u);
  EXPECT_EQ(xy.str(), "0*s1");
}

// The fixed seed gives the same 2500-term expression on every run, so a failing index can be
// reproduced.
TEST(ExprScaleTest, ImulIntOnManyTerms) {
  std::mt19937_64 rng(9);
  const std::vector<uint32_t> v = new_vars("sm", 6);
  const ExprImpl e = random_expr(rng, v, 2500, 3);
  ExprImpl scaled = e;
  scaled.imul_int(-7);
  ASSERT_EQ(scaled.term_count(), e.term_count());
  EXPECT_EQ(scaled.constant, e.constant * -7);
  // term_at walks the counted terms in order, so each scaled coefficient is compared with the
  // unscaled one at the same index.
  for (uint64_t i = 0; i < e.term_count(); ++i) ASSERT_EQ(scaled.term_at(i).coeff, e.term_at(i).coeff * -7) << i;
}

// Each case builds constant + coeff*d0 and divides it by k. On failure the expected text equals
// the input, so nothing may be written before the error. For 4 + 6*d0 by 4 the constant divides
// but 6 does not; for 5 + 6*d0 by 2 the constant fails first.
TEST(ExprScaleTest, Division) {
  const std::vector<uint32_t> v = new_vars("d", 1);
  const uint32_t x = v[0];
  struct Case {
    energy_t constant;
    energy_t coeff;
    energy_t k;
    const char* error;  // null: succeeds
    std::string text;
  } cases[] = {
      {4, 6, 2, nullptr, "2 +3*d0"},
      {4, 6, -2, nullptr, "-2 -3*d0"},
      {4, 6, 4, "Indivisible division in Expr term", "4 +6*d0"},
      {5, 6, 2, "Indivisible division in Expr constant", "5 +6*d0"},
      {0, -6, 4, "Indivisible division in Expr term", "-6*d0"},
      {0, -6, -3, nullptr, "2*d0"},
      {-7, 0, 2, "Indivisible division in Expr constant", "-7"},
      {0, 6, 0, "Division by zero", "6*d0"},
      {energy_t(3) << 90, energy_t(-9) << 70, energy_t(3) << 64, nullptr, "67108864 -192*d0"},  // 2^26 and -3 * 2^6
  };
  for (const Case& c : cases) {
    // A zero coefficient builds no term, so the "-7" case has only a constant to divide.
    ExprImpl e =
        make_expr(c.constant, c.coeff.is_zero() ? std::vector<TermSpec>{} : std::vector<TermSpec>{{c.coeff, {x}}});
    SCOPED_TRACE(testing::Message() << e.str() << " / " << c.k);
    if (c.error) {
      EXPECT_THAT([&] { e.idiv_int(c.k); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.error)));
    } else {
      e.idiv_int(c.k);
    }
    EXPECT_EQ(e.str(), c.text);
  }
  // The empty expression still rejects a zero divisor, and 0 divided by 5 stays "0".
  ExprImpl empty;
  EXPECT_THAT([&] { empty.idiv_int(0); }, ThrowsMessage<std::runtime_error>(HasSubstr("Division by zero")));
  empty.idiv_int(5);
  EXPECT_EQ(empty.str(), "0");
  // A further term with coefficient 0 divides to 0 and stays a term.
  ExprImpl with_zero = make_expr(0, {{4, {x}}});
  // Pushing onto rest_terms directly bypasses the expression's own adders, so a zero further term
  // really exists.
  with_zero.rest_terms.push_back(TermImpl(0, &x, 1));
  with_zero.idiv_int(2);
  EXPECT_EQ(with_zero.str(), "2*d0 +0*d0");
}

// One indivisible coefficient anywhere (the first term, the middle, the
// last of 3000 further terms) fails the division and changes nothing.
TEST(ExprScaleTest, FailedDivisionLeavesTheExpressionUnchanged) {
  const std::vector<uint32_t> v = new_vars("df", 4);
  std::mt19937_64 rng(3);
  std::vector<TermSpec> specs;
  // Every coefficient is a multiple of 6 and therefore divisible by 3, so only the coefficient
  // bumped below can fail.
  for (int i = 0; i < 3001; ++i) specs.push_back({(random_coeff(rng) + 1) * 6, {v[rng() % 4], v[rng() % 4]}});
  for (size_t bad : {size_t{0}, size_t{1500}, size_t{3000}}) {
    SCOPED_TRACE(bad);
    std::vector<TermSpec> s = specs;
    // Adding 1 to a multiple of 6 leaves a remainder of 1 when divided by 3.
    s[bad].coeff += 1;
    ExprImpl e = make_expr(12, s);
    const std::string before = e.str();
    EXPECT_THAT([&] { e.idiv_int(3); },
                ThrowsMessage<std::runtime_error>(HasSubstr("Indivisible division in Expr term")));
    EXPECT_EQ(e.str(), before);
    s[bad].coeff -= 1;
    ExprImpl good = make_expr(12, s);
    // Dividing by -3 maps the constant 12 to -4, and each quotient times -3 must give back its
    // original coefficient.
    good.idiv_int(-3);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(good.term_at(i).coeff * -3, s[i].coeff) << i;
    EXPECT_EQ(good.constant, -4);
  }
}

TEST(ExprScaleTest, ImulTermDirect) {
  const std::vector<uint32_t> v = new_vars("t", 4);
  ExprImpl e = make_expr(2, {{1, {v[0]}}});
  const int32_t more[] = {static_cast<int32_t>(v[2]), static_cast<int32_t>(neg(v[3])), -1};
  // The literals come as id0, id1 (-1 for none) and an optional block ending in -1. The constant 2
  // times 3*t1 becomes the first term 6*t1, and the constant drops to 0.
  vexo::expr_imul_term_direct(e, 3, static_cast<int32_t>(v[1]), -1, nullptr);
  EXPECT_EQ(e.str(), "6*t1 +3*t0*t1");
  vexo::expr_imul_term_direct(e, -1, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), more);
  // Literals are appended after the existing ones without merging, so t1 appears twice; the first
  // coefficient is 6 * -1.
  EXPECT_EQ(e.str(), "-6*t1*t0*t1*t2*~t3 -3*t0*t1*t0*t1*t2*~t3");
  EXPECT_EQ(more[2], -1);  // the caller's block is only read
  vexo::expr_imul_term_direct(e, 0, static_cast<int32_t>(v[0]), -1, nullptr);
  // Multiplying by 0 removes every term, and the text falls back to "0".
  EXPECT_EQ(e.str(), "0");
}

TEST(ExprScaleTest, Gcd) {
  const std::vector<uint32_t> v = new_vars("g", 2);
  ExprImpl zero_terms = make_expr(0, {{0, {v[0]}}});
  // A zero first term and a zero further term: the gcd over only zeros is 0, the same as for the
  // empty expression.
  zero_terms.rest_terms.push_back(TermImpl(0, &v[1], 1));
  struct Case {
    const char* name;
    ExprImpl e;
    energy_t gcd;
  } cases[] = {
      {"6 + 4x + 10y", make_expr(6, {{4, {v[0]}}, {10, {v[1]}}}), 2},
      {"-6", make_expr(-6, {}), 6},
      {"0 + 0x", zero_terms, 0},
      {"empty", ExprImpl(), 0},
      {"-9x + 0y", make_expr(0, {{-9, {v[0]}}, {0, {v[1]}}}), 9},
      {"2^100 * 3 and 2^90 * 9", make_expr(energy_t(3) << 100, {{energy_t(9) << 90, {v[0]}}}), energy_t(3) << 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the largest case, gcd(3*2^100, 9*2^90) = 3*2^90, since 3 divides both and 2^90 is the
    // smaller power of two.
    EXPECT_EQ(vexo::expr_gcd(c.e), c.gcd);
  }
}

TEST(ExprScaleTest, SumsBoundTheValue) {
  const std::vector<uint32_t> v = new_vars("b", 3);
  struct Case {
    ExprImpl e;
    energy_t pos, neg;
  } cases[] = {
      {make_expr(3, {{2, {v[0]}}, {-5, {v[1]}}}), 5, -2},
      {make_expr(0, {{1, {v[0]}}, {-1, {v[0]}}}), 0, 0},
      {make_expr(0, {{1, {neg(v[0])}}}), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e.str());
    // For 3 + 2*b0 - 5*b1 the bounds are 3 + 2 = 5 and 3 - 5 = -2. For b0 - b0 both expected
    // bounds are 0, tighter than taking the coefficients one by one.
    EXPECT_EQ(vexo::expr_pos_sum(c.e), c.pos);
    EXPECT_EQ(vexo::expr_neg_sum(c.e), c.neg);
  }
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const ExprImpl e = random_expr(rng, v, 15, 4);
    const energy_t hi = vexo::expr_pos_sum(e), lo = vexo::expr_neg_sum(e);
    // Three variables give 8 assignments, one per pattern of bits, so every value the expression
    // can take is checked against both bounds.
    for (uint64_t bits = 0; bits < 8; ++bits) {
      const energy_t value = evaluate(e, v, bits, false);
      EXPECT_LE(lo, value);
      EXPECT_LE(value, hi);
    }
  }
}

}  // namespace
