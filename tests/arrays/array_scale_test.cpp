// In-place multiplication and exact division of expression lists: scaling
// keeps the element objects, products replace them (the element the left
// factor), a failed division leaves every element as it was, and factors
// that are elements of the list itself are read as they stood before the
// call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/arith_support.hpp"
#include "core/term_impl.hpp"

namespace {

using namespace vexo_test;
using testing::ElementsAre;
using testing::ThrowsMessage;

class ListScaleTest : public ArithFixture {};

TEST_F(ListScaleTest, ScalingKeepsTheObjects) {
  ExprList l = list(make_expr(3, {{1, {x}}, {2, {y}}}), make_expr(-1, {{5, {z}}}));
  const std::vector<ExprImpl*> before = l.p;
  // Scaling in place must keep every element pointer, which the next check compares.
  vexo_array_imul_int(l.p.data(), Num(0).p(), l.n());
  EXPECT_EQ(l.p, before);
  // The first term drops out at 0; further terms stay with coefficient 0.
  EXPECT_THAT(l.texts(), ElementsAre("0*y", "0"));

  ExprList m = list(make_expr(1, {{1, {x}}}), make_expr(2, {{-1, {y}}}));
  // The products reach -2147483648 on both the constant and the x term, so coefficients must hold
  // values beyond int32 negation; -3 times (2 - y) gives -6 + 3y.
  const int32_t k[] = {std::numeric_limits<int32_t>::min(), -3};
  vexo_array_imul_int_array(m.p.data(), k, m.n());
  EXPECT_THAT(m.texts(), ElementsAre("-2147483648 -2147483648*x", "-6 +3*y"));

  ExprList h = list(make_expr(1, {{1, {x}}}));
  Ary arr = expr_array(h, {});
  // The factor 2^70 does not fit in 64 bits, and both the constant and the x coefficient come out
  // as 2^70.
  vexo_ary_imul_int(arr.get(), Num(vexo::energy_t(1) << 70).p());
  EXPECT_EQ(expr_text(vexo_ary_get_expr_ref(arr.get(), 0)),
            "1180591620717411303424 +1180591620717411303424*x");
}

// Each case runs on the flat list and on an array handle. Divisibility is checked on every element
// before any is changed: in {6 + 3x, 7} the first element alone divides by 3 but stays 6 + 3x
// because 7 does not; (-8 - 12x) / -2 gives 4 + 6x.
TEST_F(ListScaleTest, DivisionIsAllOrNothing) {
  struct Case {
    std::vector<long long> constants, coeffs;  // element i: constants[i] + coeffs[i]*x
    long long k;
    const char* error;  // null: divides
    std::vector<std::string> after;
  } cases[] = {
      {{6, 9}, {3, 0}, 3, nullptr, {"2 +x", "3"}},
      {{6, 9}, {4, 0}, 3, "Indivisible division in Expr term", {"6 +4*x", "9"}},
      {{6, 7}, {3, 0}, 3, "Indivisible division in Expr constant", {"6 +3*x", "7"}},
      {{6, 9}, {3, 3}, 0, "Division by zero", {"6 +3*x", "9 +3*x"}},
      {{-8, 4}, {-12, 2}, -2, nullptr, {"4 +6*x", "-2 -x"}},
  };
  for (const Case& k : cases) {
    for (bool handle : {false, true}) {
      SCOPED_TRACE(std::to_string(k.k) + (handle ? " handle" : " flat"));
      ExprList l;
      for (size_t i = 0; i < k.constants.size(); ++i) {
        std::vector<TermSpec> t;
        if (k.coeffs[i] != 0) t.push_back({k.coeffs[i], {x}});
        l.p.push_back(make_expr(k.constants[i], t).release());
      }
      Ary arr = expr_array(l, {l.n()});
      Num div(k.k);
      auto run = [&] {
        if (handle) {
          vexo_ary_idiv_int(arr.get(), div.p());
        } else {
          vexo_array_idiv_int(l.p.data(), div.p(), l.n());
        }
      };
      if (k.error != nullptr) {
        EXPECT_THAT(run, ThrowsMessage<std::runtime_error>(k.error));
      } else {
        run();
      }
      EXPECT_EQ(handle ? expr_texts(arr.get()) : l.texts(), k.after);
    }
  }
  // Nothing to divide: no failure, not even for 0.
  ExprList empty;
  // With no elements there is nothing to divide, so even divisor 0 throws nothing.
  vexo_array_idiv_int(empty.p.data(), Num(0).p(), 0);
  const uint64_t zero_extent[] = {0};
  Ary none(vexo_ary_create_expr_zero(zero_extent, 1));
  vexo_ary_idiv_int(none.get(), Num(0).p());
}

TEST_F(ListScaleTest, OneIndivisibleElementAmongAThousand) {
  std::vector<Expr> es;
  // Only element 613 gets a y coefficient of 4, which 3 does not divide; comparing every text
  // afterwards shows that the elements before it were not changed either.
  for (int i = 0; i < 1000; ++i) es.push_back(make_expr(3 * i, {{6, {x}}, {i == 613 ? 4 : 9, {y}}}));
  ExprList l(std::move(es));
  const std::vector<std::string> before = l.texts();
  EXPECT_THAT([&] { vexo_array_idiv_int(l.p.data(), Num(3).p(), l.n()); },
              ThrowsMessage<std::runtime_error>("Indivisible division in Expr term"));
  EXPECT_EQ(l.texts(), before);
}

TEST_F(ListScaleTest, KindChecks) {
  const uint32_t lits[] = {x};
  const uint64_t shape[] = {1};
  Ary vars(vexo_ary_create_var(lits, shape, 1));
  // Var arrays are rejected with invalid_argument naming the operation.
  EXPECT_THAT([&] { vexo_ary_imul_int(vars.get(), Num(2).p()); },
              ThrowsMessage<std::invalid_argument>("imul_int requires Expr array"));
  EXPECT_THAT([&] { vexo_ary_idiv_int(vars.get(), Num(2).p()); },
              ThrowsMessage<std::invalid_argument>("idiv_int requires Expr array"));
}

TEST_F(ListScaleTest, ProductsReplaceTheElements) {
  Term t = make_term(2, {a, b}), zero = make_term(0, {a});
  Expr f = make_expr(2, {{-1, {z}}});
  Expr g = make_expr(0, {{1, {c}}});
  ExprImpl* per_element[] = {f.get(), g.get()};
  const uint32_t lits[] = {a, negated(b)};
  struct Case {
    const char* name;
    ListRun run;
    std::vector<std::string> expect;  // from [x, 1 + y]
  } cases[] = {
      {"imul_var", [&](auto d, auto n) { vexo_array_imul_var(d, z, n); }, {"x*z", "z +y*z"}},
      {"imul_term", [&](auto d, auto n) { vexo_array_imul_term(d, t.get(), n); }, {"2*x*a*b", "2*a*b +2*y*a*b"}},
      {"imul_term zero", [&](auto d, auto n) { vexo_array_imul_term(d, zero.get(), n); }, {"0", "0"}},
      {"imul_expr", [&](auto d, auto n) { vexo_array_imul_expr(d, f.get(), n); }, {"2*x -x*z", "2 -z +2*y -y*z"}},
      {"imul_var_array", [&](auto d, auto n) { vexo_array_imul_var_array(d, lits, n); }, {"x*a", "~b +y*~b"}},
      {"imul_expr_array", [&](auto d, auto n) { vexo_array_imul_expr_array(d, per_element, n); },
       {"2*x -x*z", "c +y*c"}},
      {"imul_term_array_direct",
       [&](auto d, auto n) {
         auto r = records();
         vexo_array_imul_term_array_direct(d, r.data(), n);
         EXPECT_NE(r[0].vars.more, nullptr);
       },
       {"2*x*a*b*c", "-z -y*z"}},
      {"imul_term_array_move",
       [&](auto d, auto n) {
         auto r = records();
         vexo_array_imul_term_array_move(d, r.data(), n);
         // The move form leaves record 0 without its extra variables once n > 0 but keeps its
         // coefficient and first two ids; the direct form leaves them in place.
         EXPECT_EQ(r[0].vars.more == nullptr, n > 0);
         EXPECT_EQ(r[0].coeff, 2);
         EXPECT_EQ(r[0].vars.id0, static_cast<int32_t>(a));
         EXPECT_EQ(r[0].vars.id1, static_cast<int32_t>(b));
       },
       {"2*x*a*b*c", "-z -y*z"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    expect_on_base(k.run, k.expect);
  }
  // f was used as a factor for every element and must itself be unchanged.
  EXPECT_EQ(expr_text(f.get()), "2 -z");
}

// Factors that are elements of the list: the result is what the same call
// gives with an independent copy of each factor.
TEST_F(ListScaleTest, FactorsThatAreElementsOfTheList) {
  // make_list is deterministic, so separate calls give equal lists: element i is (i % 5 - 2) + (i
  // % 3 + 1) times x for odd i, y for even i.
  auto make_list = [&] {
    std::vector<Expr> es;
    for (int i = 0; i < 1000; ++i) es.push_back(make_expr(i % 5 - 2, {{i % 3 + 1, {i % 2 ? x : y}}}));
    return ExprList(std::move(es));
  };
  {
    ExprList l = make_list(), expect = make_list();
    Expr copy(vexo_expr_clone(l.p[321]));
    vexo_array_imul_expr(expect.p.data(), copy.get(), expect.n());
    // The factor is element 321 itself, which the call replaces; the result must match the one
    // made with an independent copy.
    vexo_array_imul_expr(l.p.data(), l.p[321], l.n());
    EXPECT_EQ(l.texts(), expect.texts());
    // The same as the out-of-place products, each element the left factor.
    ExprList before = make_list();
    const std::vector<ExprImpl*> factor(before.n(), copy.get());
    Slots<ExprImpl> out(before.n());
    vexo_array_expr_mul_expr(before.p.data(), factor.data(), out.p.data(), before.n());
    // Every 111th element is compared with the out-of-place product, element times factor.
    for (uint64_t i = 0; i < l.n(); i += 111) EXPECT_EQ(expr_text(l.p[i]), text_of(out.p[i]));
  }
  {
    // Factor i is element i + 1 (wrapping), itself replaced during the call.
    ExprList l = make_list(), expect = make_list(), copies = make_list();
    std::vector<ExprImpl*> rotated(l.n()), rotated_copies(l.n());
    for (uint64_t i = 0; i < l.n(); ++i) {
      // Factor 999 wraps to element 0.
      rotated[i] = l.p[(i + 1) % l.n()];
      rotated_copies[i] = copies.p[(i + 1) % l.n()];
    }
    vexo_array_imul_expr_array(expect.p.data(), rotated_copies.data(), expect.n());
    vexo_array_imul_expr_array(l.p.data(), rotated.data(), l.n());
    EXPECT_EQ(l.texts(), expect.texts());
    // The element as its own factor: its square.
    ExprList s = make_list();
    std::vector<ExprImpl*> self = s.p;
    vexo_array_imul_expr_array(s.p.data(), self.data(), s.n());
    // Element 7 is 2x, so its square is 4*x*x; element 8 is 1 + 3y, giving 1 + 3y + 3y + 9y*y.
    EXPECT_EQ(expr_text(s.p[7]), "4*x*x");
    EXPECT_EQ(expr_text(s.p[8]), "1 +3*y +3*y +9*y*y");
  }
}

}  // namespace
