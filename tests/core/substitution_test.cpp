// Substitution of expressions for literals: the hand-worked cases (keys
// matched in all 32 bits, later keys winning, term order), value
// preservation on every 0/1 assignment of random expressions over ten
// variables, and a large substitution whose parallel form must give the
// serial sum term for term.
#include "core/substitution.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/parallel.hpp"
#include "multilinear_oracle.hpp"
#include "poly_oracle.hpp"
#include "vexo/vexo.h"

namespace {

using multilinear_oracle::eval_with;
using poly_oracle::make_expr;
using poly_oracle::neg;
using vexo::energy_t;
using vexo::Substitution;

class SubstitutionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resetting the registry before each test gives ascending ids x < y < z, which fixes the term
    // order in the expected texts.
    vexo_var_reset();
    x = vexo_new_var("x");
    y = vexo_new_var("y");
    z = vexo_new_var("z");
  }
  uint32_t x = 0, y = 0, z = 0;
};

TEST_F(SubstitutionTest, HandWorkedCases) {
  struct Case {
    const char* what;
    ExprImpl e;
    std::vector<uint32_t> keys;
    std::vector<ExprImpl> values;
    const char* text;
  };
  ExprImpl zero_term_kept = make_expr(2, {{3, {x}}, {0, {y}}, {-4, {z}}});  // 0*y is a counted term
  // The 0*y term is stored and counted before the case takes it over; the expected text shows
  // apply dropping it.
  ASSERT_EQ(zero_term_kept.term_count(), 3u);
  // Worked values: x -> 2+y gives 1 + 3*(2+y)*z = 1 + 6z + 3yz; x -> 7 gives 5*7 = 35; the
  // degree-0 case gives 1 + 7 + 2*3 = 14. Keys are compared in all 32 bits, so a plain key never
  // matches ~x.
  Case cases[] = {
      {"no keys: terms copied, zero term dropped", std::move(zero_term_kept), {}, {}, "2 +3*x -4*z"},
      {"x -> 2 + y", make_expr(1, {{3, {x, z}}}), {x}, {make_expr(2, {{1, {y}}})}, "1 +6*z +3*y*z"},
      {"plain key leaves ~x", make_expr(0, {{5, {neg(x)}}, {5, {x}}}), {x}, {make_expr(7, {})}, "35 +5*~x"},
      {"negated key leaves x", make_expr(0, {{5, {neg(x)}}, {5, {x}}}), {neg(x)}, {make_expr(7, {})}, "35 +5*x"},
      {"x -> 0", make_expr(1, {{3, {x, y}}, {2, {y}}}), {x}, {ExprImpl()}, "1 +2*y"},
      {"x -> x*y in x*x, unsimplified", make_expr(0, {{1, {x, x}}}), {x}, {make_expr(0, {{1, {x, y}}})}, "x*y*x*y"},
      {"later duplicate key wins", make_expr(0, {{2, {x}}}), {x, y, x},
       {make_expr(1, {}), make_expr(5, {}), make_expr(0, {{1, {z}}})}, "2*z"},
      {"degree-0 term joins the constant", make_expr(1, {{7, {}}, {2, {y}}}), {y}, {make_expr(3, {})}, "14"},
      {"key of a variable not in e", make_expr(-1, {{2, {x, y}}}), {z}, {make_expr(9, {})}, "-1 +2*x*y"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const ExprImpl*> values;
    for (const ExprImpl& v : c.values) values.push_back(&v);
    const Substitution sub(c.keys.data(), values.data(), c.keys.size());
    EXPECT_EQ(sub.apply(c.e).str(), c.text);
  }
}

TEST_F(SubstitutionTest, PreservesValueOnEveryAssignmentOfTenVariables) {
  const std::vector<uint32_t> vars = poly_oracle::new_vars("v", 10);
  for (uint64_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const ExprImpl e = poly_oracle::random_expr(rng, vars, 8, 4);
    // Zero to six keys are drawn, so an empty substitution is also tested.
    const uint32_t count = rng() % 7;
    std::vector<uint32_t> keys;
    std::vector<ExprImpl> value_store;
    for (uint32_t i = 0; i < count; ++i) {
      // The ids come from only five variables and are negated half the time, so the same key
      // repeats and plain and negated keys of one variable meet.
      const uint32_t id = vars[rng() % 5];  // few ids, so keys repeat
      keys.push_back((rng() & 1) ? neg(id) : id);
      value_store.push_back(poly_oracle::random_expr(rng, vars, 3, 2));
    }
    std::vector<const ExprImpl*> values;
    for (const ExprImpl& v : value_store) values.push_back(&v);
    const ExprImpl result = Substitution(keys.data(), values.data(), count).apply(e);

    std::map<uint32_t, const ExprImpl*> latest;
    // The map keeps the last value for each exact key, matching the rule that a later duplicate
    // key wins.
    for (uint32_t i = 0; i < count; ++i) latest[keys[i]] = values[i];
    for (uint64_t bits = 0; bits < (uint64_t{1} << vars.size()); ++bits) {
      // eval_with asks the lambda for each literal's value. A replaced literal takes its
      // expression's value, and any other literal is evaluated alone, so ~v reads as 1 - v.
      const energy_t want = eval_with(e, [&](uint32_t lit) {
        const auto it = latest.find(lit);
        if (it != latest.end()) return poly_oracle::evaluate(*it->second, vars, bits, false);
        const ExprImpl alone(lit);
        return poly_oracle::evaluate(alone, vars, bits, false);
      });
      ASSERT_EQ(poly_oracle::evaluate(result, vars, bits, false), want) << "assignment " << bits;
    }
  }
}

// 1500 terms take the parallel form when the test runs with several workers.
// The replacement of x0 (and of x4) starts with a counted zero-coefficient
// term, so images with an empty first slot but further terms turn up all
// over the chunks; a chunk-wise merge easily puts their terms out of order.
TEST_F(SubstitutionTest, LargeSubstitutionEqualsTheSerialSumAtEveryWorkerCount) {
  const std::vector<uint32_t> vars = poly_oracle::new_vars("v", 8);
  constexpr uint64_t kSeed = 20261213;
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  std::mt19937_64 rng(kSeed);
  const ExprImpl e = poly_oracle::random_expr(rng, vars, 1500, 3);
  // The input must be at least the parallel threshold; otherwise the test would only exercise the
  // serial path.
  ASSERT_GE(e.term_count(), vexo::kParallelMinItems);

  ExprImpl zero_first = make_expr(0, {{1, {}}, {0, {vars[1]}}, {2, {vars[2]}}});
  zero_first.first_term.coeff = 0;  // the counted 0*v1 now leads
  const ExprImpl three_plus = make_expr(3, {{1, {vars[2]}}, {-1, {vars[3], vars[1]}}});
  // Only the negated ~v1 is a key, so plain v1 literals pass through unchanged.
  const uint32_t keys[] = {vars[0], neg(vars[1]), vars[4]};
  const ExprImpl* values[] = {&zero_first, &three_plus, &zero_first};
  const Substitution sub(keys, values, 3);

  // The reference sum starts from e's constant and adds each term's image in input order.
  ExprImpl serial;
  serial.constant = e.constant;
  uint64_t images_without_first = 0;
  for (uint64_t i = 0; i < e.term_count(); ++i) {
    const ExprImpl image = sub.image(e.term_at(i));
    if (!image.has_first() && !image.rest_terms.empty()) ++images_without_first;
    serial.iadd_expr(image);
  }
  // More than 100 such images make sure the empty-first-slot case occurs throughout the chunks.
  ASSERT_GT(images_without_first, 100u);

  const ExprImpl result = sub.apply(e);
  EXPECT_TRUE(multilinear_oracle::same_terms(result, serial));
  // Equal term lists and equal text together require the same terms in the same order, not just
  // the same polynomial.
  EXPECT_EQ(result.str(), serial.str());
}

TEST_F(SubstitutionTest, CEntryPointOwnsAnIndependentResult) {
  ExprImpl* e = new ExprImpl(make_expr(1, {{3, {x, z}}}));
  ExprImpl* two_plus_y = new ExprImpl(make_expr(2, {{1, {y}}}));
  const uint32_t key = x;
  ExprImpl* handles[] = {two_plus_y};
  ExprImpl* result = vexo_expr_replace(e, &key, handles, 1);
  // The input and the value handle are destroyed before the result is read, so the result must not
  // depend on either.
  vexo_expr_destroy(e);
  vexo_expr_destroy(two_plus_y);
  EXPECT_STREQ(vexo_expr_str(result), "1 +6*z +3*y*z");
  vexo_expr_destroy(result);

  const ExprImpl constant_only = make_expr(4, {{0, {x}}});
  // Null keys and values with a count of 0 give a copy in which the zero-coefficient term is
  // dropped, leaving "4".
  std::unique_ptr<ExprImpl> copy(vexo_expr_replace(&constant_only, nullptr, nullptr, 0));
  EXPECT_STREQ(vexo_expr_str(copy.get()), "4");
}

}  // namespace
