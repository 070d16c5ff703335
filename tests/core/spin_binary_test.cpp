// Spin/binary conversion: the hand-worked table, value checks of random
// polynomials with repeated and negated literals on every assignment, and
// round trips compared with the unique multilinear polynomial of the scaled
// value table.
#include "core/spin_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/simplify.hpp"
#include "multilinear_oracle.hpp"
#include "poly_oracle.hpp"
#include "vexo/vexo.h"

namespace {

using poly_oracle::make_expr;
using poly_oracle::neg;
using vexo::energy_t;

uint32_t max_degree(const ExprImpl& e) {
  uint32_t d = 0;
  for (uint64_t i = 0; i < e.term_count(); ++i) d = std::max(d, e.term_at(i).degree());
  return d;
}

// scale * e on every assignment of vars, read as spin or as binary.
std::vector<energy_t> value_table(const ExprImpl& e, const std::vector<uint32_t>& vars, const energy_t& scale,
                                  bool spin) {
  std::vector<energy_t> f(uint64_t{1} << vars.size());
  for (uint64_t bits = 0; bits < f.size(); ++bits) f[bits] = scale * poly_oracle::evaluate(e, vars, bits, spin);
  return f;
}

class SpinBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    vexo_var_reset();
    x = vexo_new_var("x");
    y = vexo_new_var("y");
  }
  uint32_t x = 0, y = 0;
};

TEST_F(SpinBinaryTest, HandWorkedCases) {
  struct Case {
    const char* what;
    ExprImpl e;
    const char* to_binary;  // e read as spin
    const char* to_spin;    // e read as binary
  };
  Case cases[] = {
      {"empty", ExprImpl(), "0", "0"},
      {"constant alone", make_expr(-5, {}), "-5", "-5"},
      {"one literal", make_expr(0, {{1, {x}}}), "-1 +2*x", "1 +x"},
      {"negated literal", make_expr(0, {{1, {neg(x)}}}), "1 -2*x", "1 -x"},
      {"product", make_expr(0, {{1, {x, y}}}), "1 -2*x -2*y +4*x*y", "1 +x +y +x*y"},
      {"square", make_expr(0, {{1, {x, x}}}), "1", "2 +2*x"},
      {"constant and literal", make_expr(3, {{2, {x}}}), "1 +4*x", "8 +2*x"},
      {"constant scaled by 2^D", make_expr(3, {{1, {x, y}}}), "4 -2*x -2*y +4*x*y", "13 +x +y +x*y"},
      {"mixed degrees", make_expr(0, {{1, {x}}, {1, {x, y}}}), "-2*y +4*x*y", "3 +3*x +y +x*y"},
      {"zero-coefficient term raises D", make_expr(0, {{1, {x}}, {0, {x, y}}}), "-1 +2*x", "2 +2*x"},
      {"degree-0 term", make_expr(1, {{6, {}}}), "7", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vexo::expr_spin_to_binary(c.e).str(), c.to_binary);
    EXPECT_EQ(vexo::expr_binary_to_spin(c.e).str(), c.to_spin);
  }
}

// e read as binary: its spin form is 2^D e(x) at s = 2x - 1 on every
// assignment, and converting back gives the unique 0/1 polynomial of that
// table. e read as spin: its binary form is e(s) at x = (s + 1)/2, and
// converting back gives the unique spin polynomial of 2^D' e, D' the binary
// form's degree.
TEST_F(SpinBinaryTest, RandomPolynomialsAndRoundTrips) {
  const std::vector<uint32_t> vars = poly_oracle::new_vars("v", 5);
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const ExprImpl e = poly_oracle::random_expr(rng, vars, static_cast<int>(rng() % 8), 5);
    const energy_t scale = energy_t(1) << max_degree(e);

    const std::vector<energy_t> scaled_binary = value_table(e, vars, scale, false);
    const ExprImpl spin = vexo::expr_binary_to_spin(e);
    EXPECT_EQ(value_table(spin, vars, 1, true), scaled_binary);
    EXPECT_TRUE(multilinear_oracle::is_multilinear(spin, multilinear_oracle::walsh(scaled_binary), vars));
    EXPECT_TRUE(multilinear_oracle::is_multilinear(vexo::expr_spin_to_binary(spin),
                                                   multilinear_oracle::moebius(scaled_binary), vars));

    const ExprImpl binary = vexo::expr_spin_to_binary(e);
    EXPECT_EQ(value_table(binary, vars, 1, false), value_table(e, vars, 1, true));
    const energy_t back_scale = energy_t(1) << max_degree(binary);
    EXPECT_TRUE(multilinear_oracle::is_multilinear(
        vexo::expr_binary_to_spin(binary), multilinear_oracle::walsh(value_table(e, vars, back_scale, true)), vars));
  }
}

// Without negated literals the round trip is 2^D times e simplified as binary.
TEST_F(SpinBinaryTest, RoundTripOfPlainInputIsTheScaledBinaryForm) {
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    ExprImpl e = poly_oracle::random_expr(rng, {x, y}, 6, 4);
    for (uint64_t i = 0; i < e.term_count(); ++i) {
      TermImpl& t = e.term_at(i);
      std::vector<uint32_t> plain = poly_oracle::literals(t);
      for (uint32_t& lit : plain) lit &= VarSet::kIdMask;
      t = TermImpl(t.coeff, plain.data(), static_cast<uint32_t>(plain.size()));
    }
    ExprImpl scaled = e;
    scaled.imul_int(energy_t(1) << max_degree(e));
    EXPECT_TRUE(multilinear_oracle::same_terms(vexo::expr_spin_to_binary(vexo::expr_binary_to_spin(e)),
                                               vexo::expr_simplify_as_binary(scaled)));
  }
}

// Long terms that repeat literals: the result depends on few distinct
// monomials although the expansion has 2^d products.
TEST_F(SpinBinaryTest, LongTermsWithRepeatedLiterals) {
  const ExprImpl power = make_expr(0, {{1, std::vector<uint32_t>(20, x)}});
  EXPECT_EQ(vexo::expr_spin_to_binary(power).str(), "1");                 // s^20 = 1
  EXPECT_EQ(vexo::expr_binary_to_spin(power).str(), "524288 +524288*x");  // (s+1)^20 = 2^19 (1+s)

  std::vector<uint32_t> mixed(8, x);
  mixed.insert(mixed.end(), 5, neg(x));
  mixed.insert(mixed.end(), 6, y);
  const ExprImpl e = make_expr(3, {{-2, mixed}, {1, {y}}, {5, {neg(y), y, neg(y)}}});
  const std::vector<uint32_t> vars = {x, y};
  const std::vector<energy_t> scaled_binary = value_table(e, vars, energy_t(1) << 19, false);
  EXPECT_TRUE(multilinear_oracle::is_multilinear(vexo::expr_binary_to_spin(e),
                                                 multilinear_oracle::walsh(scaled_binary), vars));
  EXPECT_EQ(value_table(vexo::expr_spin_to_binary(e), vars, 1, false), value_table(e, vars, 1, true));
}

TEST_F(SpinBinaryTest, CEntryPointsReturnNewHandles) {
  const ExprImpl e = make_expr(3, {{1, {x, y}}});
  std::unique_ptr<ExprImpl> spin(vexo_expr_binary_to_spin(&e));
  std::unique_ptr<ExprImpl> binary(vexo_expr_spin_to_binary(spin.get()));
  EXPECT_STREQ(vexo_expr_str(spin.get()), "13 +x +y +x*y");
  EXPECT_STREQ(vexo_expr_str(binary.get()), "12 +4*x*y");
  EXPECT_STREQ(vexo_expr_str(&e), "3 +x*y");
}

}  // namespace
