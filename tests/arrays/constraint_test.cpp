// Range and equality penalties: what each width of range registers (slack
// names, counter continuity across registry resets, slack coefficients), the
// impossible range, a brute-force check that the binary-simplified penalty
// has minimum 0 over the slacks exactly inside the range, flat lists, and
// equality penalties over every array kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/arith_support.hpp"
#include "core/poly_oracle.hpp"

namespace {

using namespace vexo_test;
using testing::ElementsAre;
using testing::ThrowsMessage;
using vexo::energy_t;

// "{s12}" or "{s12}[3]" -> 12.
long slack_number(const std::string& name) {
  EXPECT_EQ(name.rfind("{s", 0), 0u) << name;
  return std::stol(name.substr(2, name.find('}') - 2));
}

std::vector<uint32_t> ids_from(uint64_t first, uint64_t count) {
  std::vector<uint32_t> ids;
  for (uint64_t i = 0; i < count; ++i) ids.push_back(static_cast<uint32_t>(first + i));
  return ids;
}

TEST(BetweenTest, WhatEachRangeRegisters) {
  const energy_t lo = -7;
  struct Case {
    energy_t span;  // hi - lo
    std::vector<energy_t> coeffs;  // of the slack variables; none: no slack
  } cases[] = {
      {-1, {}},
      {0, {}},
      {1, {}},
      {2, {1}},
      {3, {1, 1}},
      {9, {1, 2, 4, 1}},
      {pow2(64), {}},  // filled below: 1, 2, ..., 2^63
  };
  for (unsigned j = 0; j < 64; ++j) cases[6].coeffs.push_back(pow2(j));
  std::optional<long> last_slack;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.span.str());
    // Every case starts from an empty registry: the slack count goes on.
    vexo_var_reset();
    const uint32_t x = vexo_new_var("x");
    // f = lo + 0*x... as the constant lo: the penalty is then s(s + 1) in
    // the slack value s, so one slack bit set reads its coefficient.
    Expr f = make_expr(0);
    vexo_expr_iadd_int(f.get(), Num(lo).p());
    Num lo_n(lo), hi_n(lo + k.span);
    const uint64_t before = vexo_var_count();
    if (k.span < 0) {
      EXPECT_THAT([&] { vexo_between(f.get(), lo_n.p(), hi_n.p()); },
                  ThrowsMessage<std::invalid_argument>("between: hi < lo"));
      EXPECT_EQ(vexo_var_count(), before);
      continue;
    }
    Expr p(vexo_between(f.get(), lo_n.p(), hi_n.p()));
    const uint64_t k_vars = vexo_var_count() - before;
    ASSERT_EQ(k_vars, k.coeffs.size());
    EXPECT_EQ(expr_text(f.get()), "-7");  // f is only read
    if (k_vars == 0) {
      // (x - lo)^2 and (x - lo)(x - hi), on x this time.
      Expr fx = make_expr(0, {{1, {x}}});
      Expr q(vexo_between(fx.get(), lo_n.p(), hi_n.p()));
      EXPECT_EQ(expr_text(q.get()), k.span == 0 ? "49 +x*x +14*x" : "42 +7*x +6*x +x*x");
      EXPECT_EQ(vexo_var_count(), before);
      continue;
    }
    const std::vector<uint32_t> ids = ids_from(before, k_vars);
    const long number = slack_number(vexo_var_str(ids[0]));
    if (last_slack) {
      EXPECT_EQ(number, *last_slack + 1);
    }
    last_slack = number;
    const std::string name = "{s" + std::to_string(number) + "}";
    for (uint64_t i = 0; i < k_vars; ++i)
      EXPECT_EQ(vexo_var_str(ids[i]), k_vars == 1 ? name : name + "[" + std::to_string(i) + "]");
    const poly_oracle::Evaluator eval(*p, ids);
    EXPECT_EQ(eval(0, false), 0);
    for (uint64_t i = 0; i < k_vars; ++i) {
      SCOPED_TRACE(i);
      const energy_t& c = k.coeffs[i];
      EXPECT_EQ(eval(uint64_t{1} << i, false), c * (c + 1));
    }
  }
}

TEST(BetweenTest, TextOfASmallRange) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x");
  Expr f = make_expr(0, {{1, {x}}});
  Expr p(vexo_between(f.get(), Num(0).p(), Num(3).p()));
  const std::string s = "{s" + std::to_string(slack_number(vexo_var_str(x + 1))) + "}";
  const std::string s0 = s + "[0]", s1 = s + "[1]";
  EXPECT_EQ(expr_text(p.get()), "-x +" + s0 + " +" + s1 + " +x*x -x*" + s0 + " -x*" + s1 + " -" + s0 + "*x +" + s0 +
                                    "*" + s0 + " +" + s0 + "*" + s1 + " -" + s1 + "*x +" + s1 + "*" + s0 + " +" + s1 +
                                    "*" + s1);
}

// f runs over -3..6 on four bits; for each range the penalty, simplified
// under binary rules, has minimum 0 over the slack bits exactly where lo <=
// f <= hi and at least 1 elsewhere, and simplification kept its values.
TEST(BetweenTest, MinimumOverSlacksIsZeroExactlyInsideTheRange) {
  const std::pair<long long, long long> ranges[] = {{-3, -3}, {0, 1},   {2, 4},   {-1, 5},  {-10, -4},
                                                    {7, 30},  {-3, 6},  {6, 6},   {-20, -5}, {-8, 0}};
  for (const auto& [lo, hi] : ranges) {
    SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi));
    vexo_var_reset();
    const std::vector<uint32_t> fx = poly_oracle::new_vars("f", 4);
    Expr f = make_expr(-3, {{1, {fx[0]}}, {2, {fx[1]}}, {4, {fx[2]}}, {2, {fx[3]}}});
    Expr p(vexo_between(f.get(), Num(lo).p(), Num(hi).p()));
    Expr q(vexo_expr_simplify_as_binary(p.get()));
    const uint64_t slacks = vexo_var_count() - 4;
    ASSERT_LE(slacks, 5u);
    std::vector<uint32_t> vars = fx;
    for (uint32_t id : ids_from(4, slacks)) vars.push_back(id);
    const poly_oracle::Evaluator eval_p(*p, vars), eval_q(*q, vars);
    for (uint64_t fbits = 0; fbits < 16; ++fbits) {
      const long long value = -3 + (fbits & 1) + 2 * ((fbits >> 1) & 1) + 4 * ((fbits >> 2) & 1) + 2 * (fbits >> 3);
      std::optional<energy_t> least;
      for (uint64_t sbits = 0; sbits < (uint64_t{1} << slacks); ++sbits) {
        const uint64_t bits = fbits | (sbits << 4);
        const energy_t v = eval_q(bits, false);
        EXPECT_EQ(v, eval_p(bits, false));
        EXPECT_GE(v, 0);
        if (!least || v < *least) least = v;
      }
      SCOPED_TRACE(value);
      if (lo <= value && value <= hi) {
        EXPECT_EQ(*least, 0);
      } else {
        EXPECT_GE(*least, 1);
      }
    }
  }
}

TEST(BetweenTest, FlatLists) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x"), y = vexo_new_var("y");
  const uint32_t lits[] = {x, y};
  Num zero(0), one(1), two(2);
  Slots<ExprImpl> out(2);
  vexo_array_between(lits, 1, zero.p(), one.p(), out.p.data(), 2);
  EXPECT_EQ(text_of(out.p[0]), "-x +x*x");
  EXPECT_EQ(text_of(out.p[1]), "-y +y*y");
  // Unknown codes stand for the zero expression.
  Slots<ExprImpl> zeros(1);
  vexo_array_between(nullptr, 7, zero.p(), one.p(), zeros.p.data(), 1);
  EXPECT_EQ(text_of(zeros.p[0]), "0");
  // A zero term is the zero expression too.
  Term t0 = make_term(0, {x});
  const TermImpl* terms[] = {t0.get()};
  Slots<ExprImpl> from_term(1);
  vexo_array_between(terms, 2, one.p(), one.p(), from_term.p.data(), 1);
  EXPECT_EQ(text_of(from_term.p[0]), "1");
  // n = 0 takes no slack; every element of a wide range its own, in order.
  Slots<ExprImpl> none(1);
  vexo_array_between(lits, 1, zero.p(), two.p(), none.p.data(), 0);
  EXPECT_EQ(vexo_var_count(), 2u);
  Slots<ExprImpl> wide(2);
  vexo_array_between(lits, 1, zero.p(), two.p(), wide.p.data(), 2);
  ASSERT_EQ(vexo_var_count(), 4u);
  EXPECT_EQ(slack_number(vexo_var_str(3)), slack_number(vexo_var_str(2)) + 1);
  EXPECT_THAT([&] { vexo_array_between(lits, 1, two.p(), one.p(), none.p.data(), 1); },
              ThrowsMessage<std::invalid_argument>("between: hi < lo"));
}

class EqIntTest : public ArithFixture {};

TEST_F(EqIntTest, EveryKindAndZeroDimensions) {
  const uint64_t one[] = {1};
  const int32_t three = 3;
  const uint32_t xs[] = {x};
  TermList t(make_term(2, {a}));
  ExprList e = list(make_expr(1, {{1, {x}}}));
  ExprList vi = list(make_expr(-1, {{2, {a}}}));
  VarInt v = varint_over("v", -1, 1, a);
  VarIntImpl* vs[] = {v.get()};
  ExprList pen = list(make_expr(0, {{1, {z}}}));
  ExprList body = list(make_expr(0, {{1, {b}}}));
  struct Case {
    const char* name;
    Ary a;
    std::string body, penalty;  // for k = 1
  } cases[] = {
      {"Coeff", Ary(vexo_ary_create_coeff(&three, one, 1)), "3", "4"},
      {"Var", Ary(vexo_ary_create_var(xs, one, 1)), "x", "1 +x*x -2*x"},
      {"Term", Ary(vexo_ary_create_term(t.p.data(), one, 1)), "2*a", "1 +4*a*a -4*a"},
      {"Expr", expr_array(e, {1}), "1 +x", "x*x"},
      {"VarInt", Ary(vexo_ary_create_varint(vs, vi.p.data(), one, 1)), "-1 +2*a", "4 +4*a*a -8*a"},
      {"ExprExpr", Ary(vexo_ary_create_exprexpr(pen.p.data(), body.p.data(), one, 1)), "z", "1 +z*z -2*z"},
      {"0-dimensional", Ary(vexo_ary_create_var(xs, nullptr, 0)), "x", "1 +x*x -2*x"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const uint64_t before = vexo_var_count();
    Ary r(vexo_ary_eq_int(k.a.get(), Num(1).p()));
    EXPECT_EQ(vexo_var_count(), before);
    EXPECT_EQ(vexo_ary_type(r.get()), 5);
    EXPECT_EQ(vexo_ary_ndim(r.get()), vexo_ary_ndim(k.a.get()));
    EXPECT_EQ(vexo_ary_total(r.get()), 1u);
    EXPECT_EQ(expr_text(Expr(vexo_ary_get_exprexpr_body(r.get(), 0)).get()), k.body);
    EXPECT_EQ(expr_text(vexo_ary_get_expr_ref(r.get(), 0)), k.penalty);
  }
}

TEST_F(EqIntTest, OneHotRowsAreTheZerosOfTheirPenalty) {
  const uint64_t shape[] = {2, 3};
  Ary xs(vexo_ary_create_var_named("g", shape, 2));
  Ary rows(vexo_ary_vector_sum(xs.get(), 1));
  Ary p(vexo_ary_eq_int(rows.get(), Num(1).p()));
  Ary q(vexo_ary_simplify_as_binary(p.get()));
  const std::vector<uint32_t> row0 = ids_from(vexo_ary_get_var(xs.get(), 0), 3);
  const poly_oracle::Evaluator eval(*vexo_ary_get_expr_ref(q.get(), 0), row0);
  for (uint64_t bits = 0; bits < 8; ++bits) {
    SCOPED_TRACE(bits);
    const bool one_hot = bits == 1 || bits == 2 || bits == 4;
    if (one_hot) {
      EXPECT_EQ(eval(bits, false), 0);
    } else {
      EXPECT_GE(eval(bits, false), 1);
    }
  }
}

}  // namespace
