// Element-wise products: the 25 flat producers over one fixture (texts of
// the first two outputs show which operand is shared and the literal
// order), the kind matrix of array products and the single-operand
// products, k = 0, squaring, negation, inversion, coefficient vectors, size
// rules, and the results of the flat producers at any worker count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/arith_support.hpp"

namespace {

using namespace vexo_test;
using testing::ElementsAre;
using testing::ThrowsMessage;
using vexo::energy_t;

class FlatProductTest : public ArithFixture {};

// Each case wraps one flat producer as run(out, n) over the operands below, so the same loop can
// check every producer for n = 2 and n = 0.
TEST_F(FlatProductTest, EveryProducerOnOneFixture) {
  // Per element: ids A = [x, y], B = [z, ~a]; terms T = [2a, 5bc],
  // U = [3yz, 2a]; expressions E = [x+1, 2y-3], F = [2y-3, z];
  // coefficients C = [3, -2]. Shared: the variable c, the term 3yz, the
  // expression x+1 and the integer 4.
  const uint32_t A[] = {x, y}, B[] = {z, negated(a)};
  // The first element has one literal and the second has two, so an appended literal shows up
  // after every literal already in the term, as in "5*b*c*c".
  TermList T(make_term(2, {a}), make_term(5, {b, c}));
  TermList U(make_term(3, {y, z}), make_term(2, {a}));
  // The zero coefficient in the second term shows that expr_from_term turns such a term into the
  // text "0" rather than "0*b".
  TermList Z(make_term(2, {a}), make_term(0, {b}));
  ExprList E = list(make_expr(1, {{1, {x}}}), make_expr(-3, {{2, {y}}}));
  ExprList F = list(make_expr(-3, {{2, {y}}}), make_expr(0, {{1, {z}}}));
  const energy_t C[] = {3, -2};
  // This term equals U[0] and is the shared term operand, so term_mul_term and term_mul_term_array
  // give the same first text: 2a times 3yz is "6*a*y*z".
  Term t = make_term(3, {y, z});
  // This expression equals E[0] and is the shared expression operand; scalar_expr_mul_expr and
  // expr_mul_expr therefore agree on element 0.
  Expr e = make_expr(1, {{1, {x}}});
  Num four(4);
  // The raw pointer views let the flat producers read the list elements without taking them over;
  // the lists still own the objects.
  TermImpl* const* Tp = T.p.data();
  TermImpl* const* Up = U.p.data();
  ExprImpl* const* Ep = E.p.data();
  ExprImpl* const* Fp = F.p.data();

  using TermRun = std::function<void(TermImpl**, uint64_t)>;
  using ExprRun = std::function<void(ExprImpl**, uint64_t)>;
  struct TermCase {
    const char* name;
    TermRun run;
    std::vector<std::string> expect;
  } term_cases[] = {
      {"var_mul_var", [&](auto o, auto n) { vexo_array_var_mul_var(A, B, o, n); }, {"x*z", "y*~a"}},
      {"scalar_var_mul_var", [&](auto o, auto n) { vexo_array_scalar_var_mul_var(c, A, o, n); }, {"c*x", "c*y"}},
      {"coeff_mul_var", [&](auto o, auto n) { vexo_array_coeff_mul_var(four.p(), A, o, n); }, {"4*x", "4*y"}},
      {"coeffvec_mul_var", [&](auto o, auto n) { vexo_array_coeffvec_mul_var(C, A, o, n); }, {"3*x", "-2*y"}},
      {"term_mul_var_array", [&](auto o, auto n) { vexo_array_term_mul_var_array(t.get(), A, o, n); },
       {"3*y*z*x", "3*y*z*y"}},
      {"var_mul_term", [&](auto o, auto n) { vexo_array_var_mul_term(c, Tp, o, n); }, {"2*a*c", "5*b*c*c"}},
      {"varvec_mul_term", [&](auto o, auto n) { vexo_array_varvec_mul_term(A, Tp, o, n); }, {"2*a*x", "5*b*c*y"}},
      {"coeff_mul_term", [&](auto o, auto n) { vexo_array_coeff_mul_term(four.p(), Tp, o, n); }, {"8*a", "20*b*c"}},
      {"coeffvec_mul_term", [&](auto o, auto n) { vexo_array_coeffvec_mul_term(C, Tp, o, n); }, {"6*a", "-10*b*c"}},
      {"term_mul_term", [&](auto o, auto n) { vexo_array_term_mul_term(t.get(), Tp, o, n); },
       {"6*a*y*z", "15*b*c*y*z"}},
      {"term_mul_term_array", [&](auto o, auto n) { vexo_array_term_mul_term_array(Tp, Up, o, n); },
       {"6*a*y*z", "10*b*c*a"}},
  };
  // For example, coeffvec_mul_term gives 3 times 2a = 6a and -2 times 5bc = -10bc, and the
  // literals keep the term's order.
  for (const TermCase& k : term_cases) {
    SCOPED_TRACE(k.name);
    // Three slots are given but only two are produced, so the third slot shows that a producer
    // stops at n.
    Slots<TermImpl> out(3);
    k.run(out.p.data(), 2);
    EXPECT_EQ(text_of(out.p[0]), k.expect[0]);
    EXPECT_EQ(text_of(out.p[1]), k.expect[1]);
    EXPECT_EQ(out.p[2], reinterpret_cast<TermImpl*>(uintptr_t{0x5a5a}));  // never written
    Slots<TermImpl> none(1);
    // With n = 0 a producer must write nothing, not even its first slot.
    k.run(none.p.data(), 0);
    EXPECT_EQ(none.p[0], reinterpret_cast<TermImpl*>(uintptr_t{0x5a5a}));
  }

  struct ExprCase {
    const char* name;
    ExprRun run;
    std::vector<std::string> expect;
  } expr_cases[] = {
      {"expr_from_var", [&](auto o, auto n) { vexo_array_expr_from_var(A, o, n); }, {"x", "y"}},
      {"expr_from_term", [&](auto o, auto n) { vexo_array_expr_from_term(Z.p.data(), o, n); }, {"2*a", "0"}},
      {"exprvec_mul_coeff", [&](auto o, auto n) { vexo_array_exprvec_mul_coeff(Ep, C, o, n); },
       {"3 +3*x", "6 -4*y"}},
      {"expr_mul_expr", [&](auto o, auto n) { vexo_array_expr_mul_expr(Ep, Fp, o, n); },
       {"-3 +2*y -3*x +2*x*y", "-3*z +2*y*z"}},
      {"scalar_expr_mul_expr", [&](auto o, auto n) { vexo_array_scalar_expr_mul_expr(e.get(), Fp, o, n); },
       {"-3 +2*y -3*x +2*x*y", "z +x*z"}},
      {"expr_mul_var", [&](auto o, auto n) { vexo_array_expr_mul_var(e.get(), A, o, n); }, {"x +x*x", "y +x*y"}},
      {"exprvec_mul_var", [&](auto o, auto n) { vexo_array_exprvec_mul_var(Ep, A, o, n); },
       {"x +x*x", "-3*y +2*y*y"}},
      {"expr_mul_termvec", [&](auto o, auto n) { vexo_array_expr_mul_termvec(e.get(), Tp, o, n); },
       {"2*a +2*x*a", "5*b*c +5*x*b*c"}},
      {"exprvec_mul_term", [&](auto o, auto n) { vexo_array_exprvec_mul_term(Ep, Tp, o, n); },
       {"2*a +2*x*a", "-15*b*c +10*y*b*c"}},
      {"var_mul_expr", [&](auto o, auto n) { vexo_array_var_mul_expr(c, Ep, o, n); }, {"c +x*c", "-3*c +2*y*c"}},
      {"term_mul_expr", [&](auto o, auto n) { vexo_array_term_mul_expr(t.get(), Ep, o, n); },
       {"3*y*z +3*x*y*z", "-9*y*z +6*y*y*z"}},
      {"sqr", [&](auto o, auto n) { vexo_array_sqr(Ep, o, n); }, {"1 +x*x +2*x", "9 +4*y*y -12*y"}},
  };
  for (const ExprCase& k : expr_cases) {
    SCOPED_TRACE(k.name);
    Slots<ExprImpl> out(3);
    k.run(out.p.data(), 2);
    EXPECT_EQ(text_of(out.p[0]), k.expect[0]);
    EXPECT_EQ(text_of(out.p[1]), k.expect[1]);
    EXPECT_EQ(out.p[2], reinterpret_cast<ExprImpl*>(uintptr_t{0x5a5a}));
    Slots<ExprImpl> none(1);
    k.run(none.p.data(), 0);
    EXPECT_EQ(none.p[0], reinterpret_cast<ExprImpl*>(uintptr_t{0x5a5a}));
  }
  // The operands are only read.
  EXPECT_THAT(E.texts(), ElementsAre("1 +x", "-3 +2*y"));
  EXPECT_EQ(text_of(t.get()), "3*y*z");

  // Negation works in place on E. It therefore runs only after the checks that the producers left
  // E unchanged.
  vexo_array_negate(E.p.data(), 2);
  EXPECT_THAT(E.texts(), ElementsAre("-1 -x", "3 -2*y"));
  uint32_t inv[2], back[2];
  // Inversion flips each literal's negation: [z, ~a] becomes [~z, a]. Applying it again must give
  // back B exactly.
  vexo_array_invert_var(B, inv, 2);
  EXPECT_EQ(std::string(vexo_var_str(inv[0])) + "," + vexo_var_str(inv[1]), "~z,a");
  vexo_array_invert_var(inv, back, 2);
  EXPECT_THAT(back, ElementsAre(B[0], B[1]));
}

// The term's literals, including the negated z, keep their order, and the multiplied variable is
// appended after them.
TEST_F(FlatProductTest, AppendedLiteralFollowsTheFurtherLiterals) {
  Term t = make_term(7, {a, b, c, negated(z)});
  const uint32_t xs[] = {x};
  Slots<TermImpl> out(1);
  vexo_array_term_mul_var_array(t.get(), xs, out.p.data(), 1);
  std::vector<uint32_t> lits;
  for (uint32_t i = 0; i < vexo_term_degree(out.p[0]); ++i) lits.push_back(vexo_term_var_at(out.p[0], i));
  EXPECT_THAT(lits, ElementsAre(a, b, c, negated(z), x));
  // Zero coefficients still make terms.
  Slots<TermImpl> zeros(1);
  // The zero coefficient is kept as "0*x" instead of collapsing to the number 0, so the output
  // slot still holds a term.
  vexo_array_coeff_mul_var(Num(0).p(), xs, zeros.p.data(), 1);
  EXPECT_EQ(text_of(zeros.p[0]), "0*x");
}

class ArrayProductTest : public ArithFixture {
 protected:
  // Left operands: Coeff [3, -2], Var [x, y], Term [2a, 5bc], and as
  // expressions [x+1, 2y-3] in an Expr, a VarInt or an ExprExpr array.
  Ary left(ArrayKind kind) {
    const uint64_t shape[] = {2};
    switch (kind) {
      case ArrayKind::Coeff: {
        const int32_t v[] = {3, -2};
        return Ary(vexo_ary_create_coeff(v, shape, 1));
      }
      case ArrayKind::Var: {
        const uint32_t v[] = {x, y};
        return Ary(vexo_ary_create_var(v, shape, 1));
      }
      case ArrayKind::Term: {
        TermList t(make_term(2, {a}), make_term(5, {b, c}));
        return Ary(vexo_ary_create_term(t.p.data(), shape, 1));
      }
      default:
        return exprs(kind, list(make_expr(1, {{1, {x}}}), make_expr(-3, {{2, {y}}})));
    }
  }
  // Right operands: Coeff [5, 7], Var [z, ~a], Term [3yz, 2a], expressions
  // [2y-3, z].
  Ary right(ArrayKind kind) {
    const uint64_t shape[] = {2};
    switch (kind) {
      case ArrayKind::Coeff: {
        const int32_t v[] = {5, 7};
        return Ary(vexo_ary_create_coeff(v, shape, 1));
      }
      case ArrayKind::Var: {
        const uint32_t v[] = {z, negated(a)};
        return Ary(vexo_ary_create_var(v, shape, 1));
      }
      case ArrayKind::Term: {
        TermList t(make_term(3, {y, z}), make_term(2, {a}));
        return Ary(vexo_ary_create_term(t.p.data(), shape, 1));
      }
      default:
        return exprs(kind, list(make_expr(-3, {{2, {y}}}), make_expr(0, {{1, {z}}})));
    }
  }
  // All three expression kinds carry the same element texts. KindMatrix expects one element-0 text
  // for each of the nine expression-by-expression pairs. ExprExpr and VarInt also get the second
  // list, or the VarInt objects, built here.
  Ary exprs(ArrayKind kind, const ExprList& l) {
    const uint64_t shape[] = {2};
    if (kind == ArrayKind::Expr) return expr_array(l, {2});
    if (kind == ArrayKind::ExprExpr) {
      ExprList body = list(make_expr(0, {{1, {c}}}), make_expr(0, {{1, {b}}}));
      return Ary(vexo_ary_create_exprexpr(l.p.data(), body.p.data(), shape, 1));
    }
    VarInt v0 = varint_over("p", 0, 1, c), v1 = varint_over("q", 0, 1, b);
    VarIntImpl* vs[] = {v0.get(), v1.get()};
    return Ary(vexo_ary_create_varint(vs, l.p.data(), shape, 1));
  }
  // These are the kinds used wherever the matrix below writes E, so each E cell is checked against
  // all three kinds.
  static constexpr ArrayKind kExprKinds[] = {ArrayKind::Expr, ArrayKind::VarInt, ArrayKind::ExprExpr};
};

TEST_F(ArrayProductTest, KindMatrix) {
  // Each cell gives the expected type code and element-0 text. In this table a bare number goes
  // with code 3, a single term with code 2, and an expression with code 0.
  enum { C, V, T, E };
  struct Cell {
    int left, right;
    int32_t kind;
    std::string elem0;
  } cells[] = {
      {C, C, 3, "15"},
      {C, V, 2, "3*z"},
      {C, T, 2, "9*y*z"},
      {C, E, 0, "-9 +6*y"},
      {V, C, 2, "5*x"},
      {V, V, 2, "x*z"},
      {V, T, 2, "3*y*z*x"},
      {V, E, 0, "-3*x +2*y*x"},
      {T, C, 2, "10*a"},
      {T, V, 2, "2*a*z"},
      {T, T, 2, "6*a*y*z"},
      {T, E, 0, "-6*a +4*y*a"},
      {E, C, 0, "5 +5*x"},
      {E, V, 0, "z +x*z"},
      {E, T, 0, "3*y*z +3*x*y*z"},
      {E, E, 0, "-3 +2*y -3*x +2*x*y"},
  };
  auto kinds_of = [](int cat) -> std::vector<ArrayKind> {
    switch (cat) {
      case C:
        return {ArrayKind::Coeff};
      case V:
        return {ArrayKind::Var};
      case T:
        return {ArrayKind::Term};
      default:
        return {std::begin(kExprKinds), std::end(kExprKinds)};
    }
  };
  // E cells expand to 3 kinds per side, so the E-by-E cell runs 9 pairs and the C/V/T-by-E cells
  // run 3 each.
  for (const Cell& k : cells) {
    for (ArrayKind lk : kinds_of(k.left)) {
      for (ArrayKind rk : kinds_of(k.right)) {
        // The trace prints the numeric kind values, so a failure names the exact left and right
        // kinds.
        SCOPED_TRACE(std::to_string(static_cast<int>(lk)) + " * " + std::to_string(static_cast<int>(rk)));
        Ary l = left(lk), r = right(rk);
        Ary p(vexo_ary_mul(l.get(), r.get()));
        EXPECT_EQ(vexo_ary_type(p.get()), k.kind);
        std::string text = ary_text(p.get());
        // This skips the opening brace and stops at the first comma to get element 0's text:
        // "{15,35}" gives "15". It relies on element texts containing no comma.
        EXPECT_EQ(text.substr(1, text.find(',') - 1), k.elem0);
        EXPECT_EQ(vexo_ary_total(p.get()), 2u);
      }
    }
  }
}

TEST_F(ArrayProductTest, SingleOperandProducts) {
  Term t = make_term(3, {y, z});
  Expr e = make_expr(-3, {{2, {y}}});
  Num four(4);
  using Op = std::function<ArrayImpl*(const ArrayImpl*)>;
  // Each operator multiplies a whole array by one shared operand, here the variable c, the term
  // 3yz, the expression 2y-3, or the integer 4.
  const Op mul_var = [&](auto p) { return vexo_ary_mul_var(p, c); };
  const Op mul_term = [&](auto p) { return vexo_ary_mul_term(p, t.get()); };
  const Op mul_expr = [&](auto p) { return vexo_ary_mul_expr(p, e.get()); };
  const Op mul_int = [&](auto p) { return vexo_ary_mul_int(p, four.p()); };
  struct Want {
    int32_t kind;
    std::string elem0;
  };
  struct Row {
    ArrayKind kind;
    Want var, term, expr, integer;  // mul_var, mul_term, mul_expr, mul_int
  } rows[] = {
      {ArrayKind::Coeff, {2, "3*c"}, {2, "9*y*z"}, {0, "-9 +6*y"}, {3, "12"}},
      {ArrayKind::Var, {2, "c*x"}, {2, "3*y*z*x"}, {0, "-3*x +2*y*x"}, {2, "4*x"}},
      {ArrayKind::Term, {2, "2*a*c"}, {2, "6*a*y*z"}, {0, "-6*a +4*y*a"}, {2, "8*a"}},
      {ArrayKind::Expr, {0, "c +x*c"}, {0, "3*y*z +3*x*y*z"}, {0, "-3 -3*x +2*y +2*y*x"}, {0, "4 +4*x"}},
      {ArrayKind::VarInt, {0, "c +x*c"}, {0, "3*y*z +3*x*y*z"}, {0, "-3 -3*x +2*y +2*y*x"}, {0, "4 +4*x"}},
      {ArrayKind::ExprExpr, {0, "c +x*c"}, {0, "3*y*z +3*x*y*z"}, {0, "-3 -3*x +2*y +2*y*x"}, {0, "4 +4*x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    Ary a0 = left(row.kind);
    // The four columns pair each operator with the expectation for this row, in the order var,
    // term, expr, int.
    const std::pair<const Op*, const Want*> cols[] = {
        {&mul_var, &row.var}, {&mul_term, &row.term}, {&mul_expr, &row.expr}, {&mul_int, &row.integer}};
    for (const auto& [op, want] : cols) {
      Ary p((*op)(a0.get()));
      EXPECT_EQ(vexo_ary_type(p.get()), want->kind);
      const std::string text = ary_text(p.get());
      EXPECT_EQ(text.substr(1, text.find(',') - 1), want->elem0);
    }
  }
}

// An expression times a literal, against the general product of the
// expression with the literal's one-term expression: same texts and same
// term counts (a zero product in the first slot is not counted) for every
// shape of expression, on either side and through mul_var, including
// expressions long enough to keep the general product.
TEST_F(ArrayProductTest, ExpressionTimesLiteralMatchesTheGeneralProduct) {
  // The constant is k and n terms follow. Each term's coefficient cycles through -2..2, including
  // 0, and each term has the literals y or z, then a and b.
  auto long_expr = [&](int n, long long k) {
    Expr e = make_expr(k);
    for (int i = 0; i < n; ++i) vexo_expr_iadd_term(e.get(), make_term(i % 5 - 2, {i % 2 ? y : z, a, b}).get());
    return e;
  };
  Expr zeroed = make_expr(4, {{1, {x}}, {2, {y}}});
  // The expression 4 + x + 2y is multiplied by zero before it enters the list, so it carries
  // listed terms that are not counted.
  vexo_expr_imul_int(zeroed.get(), Num(0).p());  // terms listed, none counted
  // The shapes cover empty, constant-only, a single literal term, mixed terms, a zero coefficient,
  // the zeroed expression and three long expressions.
  ExprList l = list(make_expr(0), make_expr(-7), make_expr(0, {{1, {x}}}), make_expr(3, {{2, {x, y}}, {0, {z}}}),
                    make_expr(0, {{0, {x}}, {-1, {y}}}), std::move(zeroed), long_expr(998, 0), long_expr(999, 2),
                    long_expr(1200, -1));
  const uint64_t n = l.n();
  Ary e = expr_array(l, {n});
  // Literals c and ~c alternating, as a Var array and as expressions 1*x.
  std::vector<uint32_t> lits(n);
  ExprList lit_exprs, c_exprs;
  for (uint64_t i = 0; i < n; ++i) {
    // Alternating c and ~c checks that a negated literal goes through the same path as a plain
    // one.
    lits[i] = i % 2 ? negated(c) : c;
    lit_exprs.p.push_back(vexo_expr_create_var(lits[i]));
    c_exprs.p.push_back(vexo_expr_create_var(c));
  }
  Ary v(vexo_ary_create_var(lits.data(), &n, 1));
  auto expect_same = [&](const Ary& p, const Ary& general) {
    EXPECT_EQ(expr_texts(p.get()), expr_texts(general.get()));
    for (uint64_t i = 0; i < n; ++i) {
      // Term counts are compared one slot at a time, beside the texts, because the texts alone do
      // not show the uncounted zero terms.
      EXPECT_EQ(vexo_expr_term_count(vexo_ary_get_expr_ref(p.get(), i)),
                vexo_expr_term_count(vexo_ary_get_expr_ref(general.get(), i)))
          << i;
    }
  };
  // The reference is the general product with each literal wrapped as a one-term expression 1·c or
  // 1·~c.
  Ary general(vexo_ary_mul(e.get(), expr_array(lit_exprs, {n}).get()));
  expect_same(Ary(vexo_ary_mul(e.get(), v.get())), general);
  expect_same(Ary(vexo_ary_mul(v.get(), e.get())), general);
  // mul_var with a single variable c must match a product with an array in which every element is
  // the expression c.
  expect_same(Ary(vexo_ary_mul_var(e.get(), c)), Ary(vexo_ary_mul(e.get(), expr_array(c_exprs, {n}).get())));
}

TEST_F(ArrayProductTest, TimesZero) {
  Num zero(0);
  Ary vars = left(ArrayKind::Var), coeffs = left(ArrayKind::Coeff);
  // Multiplying a Var array by zero keeps terms with coefficient 0 instead of turning them into
  // numbers.
  EXPECT_EQ(ary_text(Ary(vexo_ary_mul_int(vars.get(), zero.p())).get()), "{0*x,0*y}");
  Ary cz(vexo_ary_mul_int(coeffs.get(), zero.p()));
  EXPECT_EQ(vexo_ary_type(cz.get()), 3);
  EXPECT_EQ(ary_text(cz.get()), "{0,0}");
  // x + y times 0: the first term drops out, the further one stays at 0.
  ExprList l = list(make_expr(0, {{1, {x}}, {1, {y}}}));
  Ary one = expr_array(l, {1});
  // Multiplying x + y by 0 leaves constant 0 and one counted term, which pins down how zero terms
  // are counted after scaling.
  Ary p(vexo_ary_mul_int(one.get(), zero.p()));
  EXPECT_EQ(expr_constant(vexo_ary_get_expr_ref(p.get(), 0)), 0);
  EXPECT_EQ(vexo_expr_term_count(vexo_ary_get_expr_ref(p.get(), 0)), 1u);
  // A zero term times an expression is the zero expression.
  Term t0 = make_term(0, {a});
  EXPECT_EQ(ary_text(Ary(vexo_ary_mul_term(one.get(), t0.get())).get()), "{0}");
}

TEST_F(ArrayProductTest, UnaryOperations) {
  Ary vars = left(ArrayKind::Var), coeffs = left(ArrayKind::Coeff), terms = left(ArrayKind::Term);
  // Squaring a variable gives the two-literal term x*x, and squaring coefficients gives 9 and 4.
  EXPECT_EQ(ary_text(Ary(vexo_ary_sqr(vars.get())).get()), "{x*x,y*y}");
  EXPECT_EQ(ary_text(Ary(vexo_ary_sqr(coeffs.get())).get()), "{9,4}");
  Ary nc(vexo_ary_negate(coeffs.get()));
  EXPECT_EQ(vexo_ary_type(nc.get()), 3);
  EXPECT_EQ(ary_text(nc.get()), "{-3,2}");
  // Negating a Var array changes it to type code 0 and prints -x, whereas negating coefficients
  // keeps code 3.
  Ary nv(vexo_ary_negate(vars.get()));
  EXPECT_EQ(vexo_ary_type(nv.get()), 0);
  EXPECT_EQ(ary_text(nv.get()), "{-x,-y}");
  EXPECT_EQ(ary_text(Ary(vexo_ary_negate(terms.get())).get()), "{-2*a,-5*b*c}");

  Ary mixed = right(ArrayKind::Var);  // [z, ~a]
  // Inversion keeps type code 1, the code a Var array has here, and a second inversion returns the
  // original texts.
  Ary inv(vexo_ary_invert(mixed.get()));
  EXPECT_EQ(vexo_ary_type(inv.get()), 1);
  EXPECT_EQ(ary_text(inv.get()), "{~z,a}");
  EXPECT_EQ(ary_text(Ary(vexo_ary_invert(inv.get())).get()), ary_text(mixed.get()));
  Ary ex = left(ArrayKind::Expr);
  // Only Var arrays can be inverted; an expression array throws invalid_argument with exactly this
  // message.
  EXPECT_THAT([&] { vexo_ary_invert(ex.get()); }, ThrowsMessage<std::invalid_argument>("invert requires Var array"));

  // energy_t must hold 1 << 80, which is 1208925819614629174706176, so the coefficient is wider
  // than 64 bits and must print in full.
  const energy_t cv[] = {energy_t(1) << 80, -7};
  Ary cm(vexo_ary_coeffvec_mul_var(cv, vars.get()));
  EXPECT_EQ(vexo_ary_type(cm.get()), 2);
  EXPECT_EQ(ary_text(cm.get()), "{1208925819614629174706176*x,-7*y}");
  // A Term array is rejected even though its elements are products of variables.
  EXPECT_THAT([&] { vexo_ary_coeffvec_mul_var(cv, terms.get()); },
              ThrowsMessage<std::invalid_argument>("coeffvec_mul_var requires Var array"));
}

TEST_F(ArrayProductTest, SizesAndShapes) {
  const uint32_t lits[] = {x, y, z, a, b, c};
  const uint64_t s23[] = {2, 3}, s32[] = {3, 2}, s1[] = {1}, s2[] = {2};
  // The element counts match (6 and 6) while the shapes differ. The product pairs elements by flat
  // position and keeps the left shape: 2 rows of 3.
  Ary m(vexo_ary_create_var(lits, s23, 2)), n(vexo_ary_create_var(lits, s32, 2));
  Ary p(vexo_ary_mul(m.get(), n.get()));
  EXPECT_EQ(ary_text(p.get()), "{{x*x,y*y,z*z},{a*a,b*b,c*c}}");
  // A scalar is made from a null shape with ndim 0 and holds lits[0] = x, while one holds y. Since
  // both totals are 1, they multiply to x*y with ndim 0.
  Ary scalar(vexo_ary_create_var(lits, nullptr, 0)), one(vexo_ary_create_var(lits + 1, s1, 1));
  Ary sp(vexo_ary_mul(scalar.get(), one.get()));
  EXPECT_EQ(vexo_ary_ndim(sp.get()), 0u);
  EXPECT_EQ(text_of(Term(vexo_ary_get_term(sp.get(), 0)).get()), "x*y");
  Ary two(vexo_ary_create_var(lits, s2, 1));
  // A scalar does not broadcast: a total of 2 against a total of 1 is a size mismatch.
  EXPECT_THAT([&] { vexo_ary_mul(two.get(), scalar.get()); },
              ThrowsMessage<std::invalid_argument>("Array mul: size mismatch"));
}

// The flat producers and unary operations on 999 and 1000 elements give
// the same texts with one worker and with four.
std::string large_products() {
  // Resetting the variable table and using a fixed seed make each run build the same variables and
  // inputs. That lets two processes compare their texts directly.
  vexo_var_reset();
  std::mt19937_64 rng(1414);
  std::vector<uint32_t> v;
  for (int i = 0; i < 10; ++i) v.push_back(vexo_new_var(("v" + std::to_string(i)).c_str()));
  std::string out;
  for (uint64_t n : {999u, 1000u}) {
    std::vector<uint32_t> ids(n);
    std::vector<Term> owned_terms;
    std::vector<TermImpl*> terms;
    std::vector<Expr> owned_exprs;
    std::vector<ExprImpl*> exprs;
    std::vector<energy_t> coeffs(n);
    auto pick = [&] { return v[rng() % 10]; };
    // small(span) returns an integer in [-span, span]; for example, small(4) takes rng() % 9 and
    // subtracts 4.
    auto small = [&](int span) { return static_cast<long long>(rng() % (2 * span + 1)) - span; };
    for (uint64_t i = 0; i < n; ++i) {
      // About one literal in three gets the negation bit, so negated literals reach every
      // producer.
      ids[i] = pick() | (rng() % 3 == 0 ? VarSet::kNegBit : 0);
      const long long tc = small(4);
      const uint32_t t0 = pick(), t1 = pick(), t2 = pick();
      owned_terms.push_back(make_term(tc, {t0, t1, t2}));
      terms.push_back(owned_terms.back().get());
      const long long k = small(2), ec = small(2);
      const uint32_t e0 = pick(), e1 = pick();
      owned_exprs.push_back(make_expr(k, {{ec, {e0}}, {1, {e1}}}));
      exprs.push_back(owned_exprs.back().get());
      coeffs[i] = small(5);
    }
    auto dump = [&](auto& slots) {
      for (auto* p : slots.p) out += text_of(p) + ";";
      out += "\n";
    };
    {
      Slots<TermImpl> o(n);
      // Both operands are the same array, so each output is a term multiplied by itself.
      vexo_array_term_mul_term_array(terms.data(), terms.data() + 0, o.p.data(), n);
      dump(o);
      Slots<TermImpl> o2(n);
      vexo_array_coeffvec_mul_term(coeffs.data(), terms.data(), o2.p.data(), n);
      dump(o2);
    }
    {
      Slots<ExprImpl> o(n);
      vexo_array_exprvec_mul_term(exprs.data(), terms.data(), o.p.data(), n);
      dump(o);
      Slots<ExprImpl> o2(n);
      vexo_array_sqr(exprs.data(), o2.p.data(), n);
      dump(o2);
    }
    const uint64_t shape[] = {n};
    Ary ea(vexo_ary_create_expr(exprs.data(), shape, 1));
    Ary va(vexo_ary_create_var(ids.data(), shape, 1));
    out += ary_text(Ary(vexo_ary_mul(va.get(), ea.get())).get()) + "\n";
    out += ary_text(Ary(vexo_ary_negate(ea.get())).get()) + "\n";
    out += ary_text(Ary(vexo_ary_add(ea.get(), va.get())).get()) + "\n";
    // In place on the array's own elements, elements 5 and 9 as the shared
    // operands.
    ExprImpl** own = vexo_ary_get_expr_ptr(ea.get(), 0);
    // own[5] and own[9] are elements of the array being updated. The shared operand is therefore
    // itself one of the elements that the operation rewrites.
    vexo_array_iadd_expr(own, own[5], n);
    vexo_array_isub(own, terms.data(), 2, n);
    vexo_array_imul_var_array(own, ids.data(), n);
    vexo_array_imul_expr(own, own[9], n);
    // Multiplying by 6 and then dividing by 3 keeps every coefficient exactly divisible.
    vexo_array_imul_int(own, Num(6).p(), n);
    vexo_array_idiv_int(own, Num(3).p(), n);
    out += ary_text(ea.get()) + "\n";
  }
  return out;
}

// gtest skips DISABLED_ tests by default. This one only runs when invoked by name, and it writes
// the texts between <<< and >>> markers.
TEST(ArrayProductThreadsTest, DISABLED_PrintLargeProducts) {
  std::fputs(("<<<" + large_products() + ">>>").c_str(), stdout);
}

TEST(ArrayProductThreadsTest, SameTextsWithOneAndFourWorkers) {
  // The same printer runs once under worker setting "1" and once under "4", and the outputs must
  // be identical.
  const std::string one = printed_by("ArrayProductThreadsTest.DISABLED_PrintLargeProducts", "1");
  const std::string four = printed_by("ArrayProductThreadsTest.DISABLED_PrintLargeProducts", "4");
  // The size floor makes sure the printer actually produced its output before the two outputs are
  // compared.
  EXPECT_GT(one.size(), 10000u);
  // EXPECT_TRUE with a short message avoids printing two texts of more than 10000 characters when
  // they differ.
  EXPECT_TRUE(one == four) << "texts differ";
}

}  // namespace
