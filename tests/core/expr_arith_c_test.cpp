// The C entry points of products, scaling, division, coefficient statistics
// and simplification: each call reaches its C++ operation, numbers cross by
// the carrier, exceptions pass through, handles are new and the caller's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "carrier_support.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo_test::Num;
using vexo_test::take;

// The top bit of a literal marks negation, and vexo_expr_str prints such a literal with a leading
// ~.
constexpr uint32_t kNeg = 0x80000000u;

TEST(ExprArithCTest, ProductsAndSquares) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x"), y = vexo_new_var("y");
  ExprImpl* a = vexo_expr_create_add_var_int(x, Num(1).p());
  ExprImpl* b = vexo_expr_create_var(y);
  ExprImpl* p = vexo_expr_mul_expr(a, b);
  // a's constant 1 scales b's term y first. b's constant is 0, so a's terms add no slots of their
  // own. Then comes the pairwise product x*y.
  EXPECT_STREQ(vexo_expr_str(p), "y +x*y");
  ExprImpl* s = vexo_expr_sqr(a);
  // The constant is 1*1. Then each term gives its square x*x and twice itself times the constant,
  // 2*1*x.
  EXPECT_STREQ(vexo_expr_str(s), "1 +x*x +2*x");
  vexo_expr_imul_expr(a, a);  // the product layout, not the square's
  // With a as both operands, the slots are 1*x, then x*1, then x*x, and the two x terms stay
  // separate.
  EXPECT_STREQ(vexo_expr_str(a), "1 +x +x +x*x");
  for (ExprImpl* e : {a, b, p, s}) vexo_expr_destroy(e);
}

TEST(ExprArithCTest, ScalingDivisionAndStatistics) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x"), y = vexo_new_var("y");
  ExprImpl* e = vexo_expr_create_add_var_int(x, Num(4).p());
  vexo_expr_imul_int(e, Num(6).p());  // 24 + 6x
  // Only the clone is negated; e keeps 24 + 6x.
  ExprImpl* c = vexo_expr_clone_mul_int(e, Num(-1).p());
  EXPECT_STREQ(vexo_expr_str(e), "24 +6*x");
  EXPECT_STREQ(vexo_expr_str(c), "-24 -6*x");
  // 24/4 divides, but 6/4 does not, so the call throws.
  EXPECT_THAT([&] { vexo_expr_idiv_int(e, Num(4).p()); },
              ThrowsMessage<std::runtime_error>(HasSubstr("Indivisible division in Expr term")));
  EXPECT_THAT([&] { vexo_expr_idiv_int(e, Num(0).p()); },
              ThrowsMessage<std::runtime_error>(HasSubstr("Division by zero")));
  // Neither throwing call changed e, not even its divisible constant.
  EXPECT_STREQ(vexo_expr_str(e), "24 +6*x");
  vexo_expr_idiv_int(e, Num(3).p());
  EXPECT_STREQ(vexo_expr_str(e), "8 +2*x");

  vexo_abi_bigint out;  // reused: each call frees the previous limbs
  vexo_expr_gcd(e, &out);
  EXPECT_EQ(vexo::to_energy(out), 2);
  // The 0xffffffffu slot is empty and there is no extra list, so the factor is -3*~y. The constant
  // 8 becomes the term -24*~y.
  vexo_expr_imul_term_direct(e, Num(-3).p(), y | kNeg, 0xffffffffu, nullptr);  // (8 + 2x) * -3*~y
  EXPECT_STREQ(vexo_expr_str(e), "-24*~y -6*x*~y");
  vexo_expr_pos_sum(e, &out);  // binary form: -24 -6*x +24*y +6*x*y
  // 6 is the binary constant -24 plus the positive coefficients 24 and 6.
  EXPECT_EQ(vexo::to_energy(out), 6);
  vexo_expr_neg_sum(e, &out);
  // -30 is the constant -24 plus the negative coefficient -6.
  EXPECT_EQ(take(out), -30);
  vexo_expr_destroy(e);
  vexo_expr_destroy(c);
}

TEST(ExprArithCTest, Simplification) {
  vexo_var_reset();
  const uint32_t x0 = vexo_new_var("x0"), x1 = vexo_new_var("x1"), x2 = vexo_new_var("x2"), x3 = vexo_new_var("x3");
  const uint32_t model[] = {x1, x2, x3 | kNeg};
  const uint32_t pair[] = {x0, x1};
  ExprImpl* e = vexo_expr_create_raw_term(Num(5).p(), model, 3, Num(3).p());
  vexo_expr_iadd_raw_term(e, Num(-1).p(), pair, 2);
  // A count of 1 reads only the first id of pair, giving 2*x0.
  vexo_expr_iadd_raw_term(e, Num(2).p(), pair, 1);
  ExprImpl* b = vexo_expr_simplify_as_binary(e);
  EXPECT_STREQ(vexo_expr_str(b), "3 +2*x0 -x0*x1 +5*x1*x2*~x3");

  const uint32_t nn[] = {x1 | kNeg, x0 | kNeg};
  ExprImpl* f = vexo_expr_create_raw_term(Num(1).p(), nn, 2, Num(0).p());
  ExprImpl* fb = vexo_expr_simplify_as_binary(f);
  // The spin result shows the two negations cancelling into +x0*x1.
  ExprImpl* fs = vexo_expr_simplify_as_spin(f);
  // Plain simplification keeps both negations and puts ~x0 before ~x1.
  ExprImpl* fp = vexo_expr_simplify(f);
  EXPECT_STREQ(vexo_expr_str(fb), "1 -x0 -x1 +x0*x1");
  EXPECT_STREQ(vexo_expr_str(fs), "x0*x1");
  EXPECT_STREQ(vexo_expr_str(fp), "~x0*~x1");
  EXPECT_STREQ(vexo_expr_str(f), "~x1*~x0");  // inputs are only read
  for (ExprImpl* h : {e, b, f, fb, fs, fp}) vexo_expr_destroy(h);
}

}  // namespace
