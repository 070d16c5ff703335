// Element-wise simplification: the three rule sets on every kind, the flat
// list forms, values kept on every assignment of random small expressions
// (checked by an evaluator of the test's own), and identical results with
// one and four workers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_support.hpp"
#include "core/poly_oracle.hpp"

namespace {

using namespace vexo_test;

// OR-ing this bit into a literal negates it: the plain rules print x | kNeg as ~x.
constexpr uint32_t kNeg = 0x80000000u;
using Engine = ArrayImpl* (*)(const ArrayImpl*);
using FlatEngine = void (*)(ExprImpl* const*, ExprImpl**, size_t);

// Every result is an Expr array (kind 0) with the source's ndim. Binary rules turn ~x into 1 - x,
// x*x into x and x*~x into 0; spin rules turn ~x into -x and x*x into 1, so 1 + 2x*x becomes 3 and
// x*~x becomes -1.
TEST(ArraySimplifyTest, EveryKindUnderEachRuleSet) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x"), y = vexo_new_var("y");
  const uint64_t s2[] = {2};
  const uint32_t lits[] = {x, x | kNeg};
  const int32_t vals[] = {3, -1};
  Expr p0 = make_expr(1, {{2, {x, x}}, {1, {y}}, {-1, {y}}}), p1 = make_expr(0, {{1, {x, x | kNeg}}});
  ExprImpl* pens[] = {p0.get(), p1.get()};
  Ary vars(vexo_ary_create_var(lits, s2, 1));
  Ary cs(vexo_ary_create_coeff(vals, s2, 1));
  Ary pairs(vexo_ary_create_exprexpr(pens, pens, s2, 1));
  // A 0-dim array with one element prints as {} yet holds that element, as the next lines show.
  Ary scalar(vexo_ary_create_expr(pens, nullptr, 0));
  struct Case {
    const char* name;
    Engine engine;
    const ArrayImpl* a;
    const char* text;
  } cases[] = {
      {"plain var", vexo_ary_simplify, vars.get(), "{x,~x}"},
      {"binary var", vexo_ary_simplify_as_binary, vars.get(), "{x,1 -x}"},
      {"spin var", vexo_ary_simplify_as_spin, vars.get(), "{x,-x}"},
      {"binary coeff", vexo_ary_simplify_as_binary, cs.get(), "{3,-1}"},
      {"plain penalties", vexo_ary_simplify, pairs.get(), "{1 +2*x*x,x*~x}"},
      {"binary penalties", vexo_ary_simplify_as_binary, pairs.get(), "{1 +2*x,0}"},
      {"spin penalties", vexo_ary_simplify_as_spin, pairs.get(), "{3,-1}"},
      {"0-dim", vexo_ary_simplify_as_binary, scalar.get(), "{}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ary r(k.engine(k.a));
    EXPECT_EQ(vexo_ary_type(r.get()), 0);
    EXPECT_EQ(vexo_ary_ndim(r.get()), vexo_ary_ndim(k.a));
    EXPECT_EQ(ary_text(r.get()), k.text);
  }
  Ary one(vexo_ary_simplify_as_binary(scalar.get()));
  EXPECT_EQ(expr_texts(one.get()), std::vector<std::string>{"1 +2*x"});
  // 1 - x counts one term, so the constant is not counted among the terms.
  EXPECT_EQ(vexo_expr_term_count(vexo_ary_get_expr_ref(Ary(vexo_ary_simplify_as_binary(vars.get())).get(), 1)), 1u);

  // Flat forms: nothing written for n = 0; one list as source and target.
  ExprImpl* untouched = nullptr;
  vexo_array_simplify(pens, &untouched, 0);
  EXPECT_EQ(untouched, nullptr);
  ExprImpl* list[] = {p0.get(), p1.get()};
  // With one list as source and target, entries are replaced by new objects: p0 keeps its old
  // text, and the new ones are destroyed by the test.
  vexo_array_simplify_as_binary(list, list, 2);
  EXPECT_EQ(expr_text(list[0]), "1 +2*x");
  EXPECT_EQ(expr_text(p0.get()), "1 +2*x*x +y -y");
  vexo_expr_destroy(list[0]);
  vexo_expr_destroy(list[1]);
}

// Random arrays of small expressions: up to 8 variables, negated and
// repeated literals. Every element keeps its value on all 2^8 assignments
// under the binary and the spin rules.
TEST(ArraySimplifyTest, ValuesKeptOnEveryAssignment) {
  vexo_var_reset();
  const uint32_t seed = 4242;
  std::mt19937_64 rng(seed);
  // The seed goes into the trace so that a failing run can be repeated.
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<uint32_t> vars = poly_oracle::new_vars("v", 8);
  const uint64_t n = 1000;
  std::vector<ExprImpl> exprs;
  for (uint64_t i = 0; i < n; ++i)
    exprs.push_back(poly_oracle::random_expr(rng, vars, 1 + static_cast<int>(rng() % 6), 4));
  std::vector<ExprImpl*> list;
  for (ExprImpl& e : exprs) list.push_back(&e);
  // Shape {250,4} keeps flat index i equal to list index i, which lets the evaluators pair source
  // and result.
  const uint64_t shape[] = {n / 4, 4};
  Ary a(vexo_ary_create_expr(list.data(), shape, 2));
  for (bool spin : {false, true}) {
    SCOPED_TRACE(spin ? "spin" : "binary");
    Ary r(spin ? vexo_ary_simplify_as_spin(a.get()) : vexo_ary_simplify_as_binary(a.get()));
    std::vector<ExprImpl*> flat(n);
    (spin ? vexo_array_simplify_as_spin : vexo_array_simplify_as_binary)(list.data(), flat.data(), n);
    for (uint64_t i = 0; i < n; ++i) {
      const poly_oracle::Evaluator before(exprs[i], vars);
      const poly_oracle::Evaluator after(*vexo_ary_get_expr_ref(r.get(), i), vars);
      // bits runs over all 256 assignments of the 8 variables, read as binary or spin values
      // according to spin.
      for (uint64_t bits = 0; bits < 256; ++bits) {
        ASSERT_EQ(before(bits, spin), after(bits, spin)) << "element " << i << " bits " << bits;
      }
      EXPECT_EQ(expr_text(flat[i]), expr_text(vexo_ary_get_expr_ref(r.get(), i)));
      vexo_expr_destroy(flat[i]);
    }
  }
}

// Resetting the variables and fixing seed 77 make the ids and expressions, and so the printed
// text, equal across runs.
std::string large_simplified() {
  vexo_var_reset();
  std::mt19937_64 rng(77);
  const std::vector<uint32_t> vars = poly_oracle::new_vars("w", 10);
  std::vector<ExprImpl> exprs;
  for (int i = 0; i < 1000; ++i) exprs.push_back(poly_oracle::random_expr(rng, vars, 8, 4));
  std::vector<ExprImpl*> list;
  for (ExprImpl& e : exprs) list.push_back(&e);
  const uint64_t shape[] = {1000};
  Ary a(vexo_ary_create_expr(list.data(), shape, 1));
  std::string out;
  for (Engine engine : {vexo_ary_simplify, vexo_ary_simplify_as_binary, vexo_ary_simplify_as_spin}) {
    out += ary_text(Ary(engine(a.get())).get()) + "\n";
  }
  return out;
}

TEST(ArraySimplifyTest, DISABLED_PrintLargeResults) {
  // The markers delimit the printed texts within the rest of the output.
  std::fputs(("<<<" + large_simplified() + ">>>").c_str(), stdout);
}


TEST(ArraySimplifyTest, ThousandElementsGiveTheSameTextsWithOneAndFourWorkers) {
  const std::string one = printed_by("ArraySimplifyTest.DISABLED_PrintLargeResults", "1");
  const std::string four = printed_by("ArraySimplifyTest.DISABLED_PrintLargeResults", "4");
  // The size check keeps an empty or cut-off capture from passing as equal output.
  EXPECT_GT(one.size(), 10000u);
  EXPECT_TRUE(one == four) << "texts differ";
}

}  // namespace
