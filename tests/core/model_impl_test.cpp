// Models: the per-degree tables built from hand-made expressions, the
// refusal of expressions that are not in binary form, checked accessors,
// deep copies and the overflow guard of the term counts.
#include "core/model_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/simplify.hpp"
#include "poly_oracle.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;
// The high bit marks a literal as negated, both in the expressions built here and in the expected
// tables; ORing it onto an id or a model index gives the negated form.
constexpr uint32_t kNeg = 0x80000000u;

// Terms pushed in order (the first one fills the inline slot).
using poly_oracle::make_expr;

// Flattens the table of degree d: d model indices per term, one term after another, so its length
// is d times the term count. A null pointer, as returned when the degree has no terms, gives an
// empty vector.
std::vector<uint32_t> table(const ModelImpl& m, uint32_t d) {
  const uint32_t* p = vexo_model_term_vars(&m, d);
  if (p == nullptr) return {};
  return std::vector<uint32_t>(p, p + static_cast<size_t>(d) * vexo_model_term_count(&m, d));
}

std::vector<energy_t> coeffs(const ModelImpl& m, uint32_t d) {
  const energy_t* p = vexo_model_coeff_array(&m, d);
  if (p == nullptr) return {};
  return std::vector<energy_t>(p, p + vexo_model_term_count(&m, d));
}

// The constant comes back as an ABI bigint whose limbs the caller must release with std::free once
// it has been converted to energy_t.
energy_t constant_of(const ModelImpl& m) {
  vexo::abi_bigint out;
  vexo_model_constant(&m, &out);
  energy_t v = vexo::to_energy(out);
  std::free(out.limbs);
  return v;
}

// Expected tables hold model indices, the positions in the sorted variable list, not variable ids,
// and keep the negation bit. In the first case x3 is model index 3, so ~x3 appears as 3 | kNeg.
TEST(ModelImplTest, Tables) {
  vexo_var_reset();
  std::vector<uint32_t> x;
  for (int i = 0; i < 10; ++i) x.push_back(vexo_new_var(("x" + std::to_string(i)).c_str()));
  // 2^100 - 3 is wider than 64 bits, so this case shows that wide coefficients reach the tables
  // unchanged.
  const energy_t big = (energy_t(1) << 100) - 3;
  struct Case {
    const char* what;
    ExprImpl e;
    std::vector<uint32_t> vars;
    energy_t constant;
    std::vector<uint32_t> counts;
    std::vector<std::vector<uint32_t>> tables;
    std::vector<std::vector<energy_t>> coeffs;
  } cases[] = {
      {"fixture 3 + 2*x0 - x0*x1 + 5*x1*x2*~x3",
       make_expr(3, {{2, {x[0]}}, {-1, {x[0], x[1]}}, {5, {x[1], x[2], x[3] | kNeg}}}),
       {0, 1, 2, 3},
       3,
       {1, 1, 1},
       {{0}, {0, 1}, {1, 2, 3 | kNeg}},
       {{2}, {-1}, {5}}},
      {"model indices follow ids, not appearance", make_expr(0, {{1, {x[5]}}, {1, {x[2]}}, {1, {x[9]}}}),
       {2, 5, 9}, 0, {3}, {{1, 0, 2}}, {{1, 1, 1}}},
      {"degrees 1 and 3 only", make_expr(-4, {{big, {x[1], x[4], x[7]}}, {7, {x[4]}}}),
       {1, 4, 7}, -4, {1, 0, 1}, {{1}, {}, {0, 1, 2}}, {{7}, {}, {big}}},
      {"only a constant", make_expr(-5, {}), {}, -5, {}, {}, {}},
      {"degree-0 terms join the constant", make_expr(1, {{6, {}}, {2, {x[3]}}, {-10, {}}}),
       {3}, -3, {1}, {{0}}, {{2}}},
      {"unmerged terms stay apart, in order", make_expr(0, {{4, {x[1], x[2]}}, {-9, {x[1], x[2]}}, {1, {x[0], x[2]}}}),
       {0, 1, 2}, 0, {0, 3}, {{}, {1, 2, 1, 2, 0, 2}}, {{}, {4, -9, 1}}},
      {"negations in degree 4", make_expr(0, {{-1, {x[0] | kNeg, x[6] | kNeg, x[7], x[8] | kNeg}}}),
       {0, 6, 7, 8}, 0, {0, 0, 0, 1}, {{}, {}, {}, {0 | kNeg, 1 | kNeg, 2, 3 | kNeg}}, {{}, {}, {}, {-1}}},
  };
  // A further term with coefficient 0 is kept as a model term.
  cases[5].e.rest_terms.emplace_back(energy_t(0), &x[9], 1);
  // x9 becomes the fourth model variable, at index 3. Degree 1 therefore goes from no terms to one
  // term, with table {3} and coefficient 0.
  cases[5].vars.push_back(9);
  cases[5].counts[0] = 1;
  cases[5].tables[0] = {3};
  cases[5].coeffs[0] = {0};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ModelImpl> m(vexo_model_create(&c.e));
    ASSERT_EQ(vexo_model_var_count(m.get()), c.vars.size());
    for (uint32_t i = 0; i < c.vars.size(); ++i) EXPECT_EQ(vexo_model_var(m.get(), i), x[c.vars[i]]);
    EXPECT_EQ(constant_of(*m), c.constant);
    // The maximum degree equals the size of counts, so the constant-only case has maximum degree 0
    // and its loop over degrees below runs zero times.
    ASSERT_EQ(vexo_model_max_degree(m.get()), c.counts.size());
    // Degree 0 is always a valid argument and always empty, because degree-0 terms are folded into
    // the constant; for example, 1 + 6 - 10 gives -3 in the fifth case.
    EXPECT_EQ(vexo_model_term_count(m.get(), 0), 0u);
    EXPECT_EQ(vexo_model_term_vars(m.get(), 0), nullptr);
    EXPECT_EQ(vexo_model_coeff_array(m.get(), 0), nullptr);
    // The clone answers the same after the original is gone.
    std::unique_ptr<ModelImpl> clone(vexo_model_clone(m.get()));
    m.reset();
    // Degrees run from 1 to the maximum inclusive; d - 1 indexes the expectation vectors.
    for (uint32_t d = 1; d <= c.counts.size(); ++d) {
      SCOPED_TRACE(d);
      EXPECT_EQ(vexo_model_term_count(clone.get(), d), c.counts[d - 1]);
      EXPECT_EQ(table(*clone, d), c.tables[d - 1]);
      EXPECT_EQ(coeffs(*clone, d), c.coeffs[d - 1]);
    }
  }
}

// Negated literals are refused only in terms of degree 1 or 2, and ids must strictly ascend with
// the negation bit ignored. So {x, y, ~y} is rejected as a duplicate even though y < (y | kNeg) as
// raw numbers, while {x, y, ~z} passes.
TEST(ModelImplTest, RefusesExpressionsNotInBinaryForm) {
  vexo_var_reset();
  // The cases assume x < y < z in id order, the order of creation.
  const uint32_t x = vexo_new_var("x"), y = vexo_new_var("y"), z = vexo_new_var("z");
  const std::string negated = "Model: expression not simplified as binary (negated literal in degree 1-2 term). "
                              "Call simplify_as_binary() first.";
  const std::string unsorted = "Model: expression not simplified as binary (unsorted/duplicate vars). Call "
                               "simplify_as_binary() first.";
  struct Case {
    std::vector<uint32_t> lits;
    const std::string* message;  // null: accepted
  } cases[] = {
      {{x | kNeg}, &negated},
      {{x | kNeg, y}, &negated},
      {{x, x | kNeg}, &negated},  // the negation test comes first
      {{y, x | kNeg}, &negated},
      {{x, x}, &unsorted},
      {{y, x}, &unsorted},
      {{x, y, y | kNeg}, &unsorted},
      {{x, z, y}, &unsorted},
      {{x, y, z | kNeg}, nullptr},
      {{x | kNeg, y | kNeg, z | kNeg}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lits.size());
    // A good term ahead of the bad one: the failing term decides.
    ExprImpl e = make_expr(1, {{2, {x}}, {3, c.lits}});
    if (c.message == nullptr) {
      // An accepted model is deleted at once; only creation success matters here.
      EXPECT_NO_THROW(delete vexo_model_create(&e));
    } else {
      EXPECT_THAT([&] { vexo_model_create(&e); }, ThrowsMessage<std::runtime_error>(testing::StrEq(*c.message)));
    }
  }
  // Binary simplification makes any of them acceptable: ~a*~b = 1 - a - b + a*b.
  ExprImpl nn = make_expr(0, {{1, {x | kNeg, y | kNeg}}});
  const ExprImpl s = vexo::expr_simplify_as_binary(nn);
  EXPECT_EQ(s.str(), "1 -x -y +x*y");
  std::unique_ptr<ModelImpl> m(vexo_model_create(&s));
  // After simplification the degree-1 terms are -x and -y with plain literals, so the degree-1
  // count is 2.
  EXPECT_EQ(vexo_model_term_count(m.get(), 1), 2u);
}

TEST(ModelImplTest, AccessorsCheckIndexAndDegree) {
  vexo_var_reset();
  const uint32_t a = vexo_new_var("a"), b = vexo_new_var("b");
  const ModelImpl m(make_expr(0, {{1, {a, b}}}));
  // Membership is by variable: the negation bit is ignored, so ~b counts as b. 77 is not a
  // variable of this model.
  EXPECT_TRUE(vexo_model_has(&m, a));
  EXPECT_TRUE(vexo_model_has(&m, b | kNeg));
  EXPECT_FALSE(vexo_model_has(&m, 77));
  // The model holds only a degree-2 term, so degree 1 is within range but has a null table.
  EXPECT_EQ(vexo_model_term_vars(&m, 1), nullptr);
  // Indices must be below the variable count (2) and degrees at most the maximum degree (2);
  // anything past these throws out_of_range with the bound in its message.
  EXPECT_THAT([&] { vexo_model_var(&m, 2); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_var: index 2 out of range (count 2)")));
  EXPECT_THAT([&] { vexo_model_term_count(&m, 3); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_term_count: degree 3 above the maximum degree 2")));
  EXPECT_THAT([&] { vexo_model_term_vars(&m, 3); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_term_vars: degree 3")));
  EXPECT_THAT([&] { vexo_model_coeff_array(&m, 4); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_coeff_array: degree 4")));
  // A constant-only model has no variables and maximum degree 0, so index 0 and degree 1 are both
  // out of range.
  const ModelImpl empty(make_expr(9, {}));
  EXPECT_THAT([&] { vexo_model_var(&empty, 0); }, ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_var: index 0")));
  EXPECT_THAT([&] { vexo_model_term_count(&empty, 1); }, ThrowsMessage<std::out_of_range>(HasSubstr("vexo_model_term_count: degree 1")));
  // Destroying a null model is accepted.
  vexo_model_destroy(nullptr);
}

// next_term_count(count, degree) returns count + 1, and throws length_error naming the degree when
// count is already UINT32_MAX. UINT32_MAX - 1 still fits and yields UINT32_MAX.
TEST(ModelImplTest, TermCountsRefuseToWrap) {
  EXPECT_EQ(vexo::detail::next_term_count(41, 2), 42u);
  EXPECT_EQ(vexo::detail::next_term_count(UINT32_MAX - 1, 2), UINT32_MAX);
  EXPECT_THAT([] { vexo::detail::next_term_count(UINT32_MAX, 3); },
              ThrowsMessage<std::length_error>(HasSubstr("Model: too many terms of degree 3")));
}

}  // namespace
