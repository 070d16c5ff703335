// The three simplification engines: every rule in a table (negated
// literals in terms of degree 3 and more included), value preservation on
// random polynomials checked on every 0/1 or -1/+1 assignment, the form the
// model constructor demands of binary results, and byte-identical text for
// large inputs whether one or four workers run them.
#include "core/simplify.hpp"

#include <gtest/gtest.h>

#include <random>

#include "poly_oracle.hpp"
#include "spawn_self.hpp"

namespace {

using namespace poly_oracle;

enum class Rules { kPlain, kBinary, kSpin };

ExprImpl simplify(const ExprImpl& e, Rules rules) {
  switch (rules) {
    case Rules::kPlain:
      return vexo::expr_simplify(e);
    case Rules::kBinary:
      return vexo::expr_simplify_as_binary(e);
    default:
      return vexo::expr_simplify_as_spin(e);
  }
}

TEST(SimplifyTest, Rules) {
  // Variable names sort as their ids: a < b < c.
  const uint32_t a = VarSet::instance().new_var("a");
  const uint32_t b = VarSet::instance().new_var("b");
  const uint32_t c = VarSet::instance().new_var("c");
  const uint32_t na = neg(a), nb = neg(b), nc = neg(c);
  struct Case {
    Rules rules;
    energy_t constant;
    std::vector<TermSpec> terms;
    std::string text;
  } cases[] = {
      {Rules::kPlain, 0, {}, "0"},
      {Rules::kPlain, -4, {{2, {}}, {0, {a}}}, "-2"},
      {Rules::kPlain, 0, {{1, {b, a}}}, "a*b"},
      {Rules::kPlain, 0, {{1, {a, a}}}, "a*a"},
      {Rules::kPlain, 0, {{1, {na, a}}}, "a*~a"},
      {Rules::kPlain, 0, {{3, {a}}, {2, {a}}}, "5*a"},
      {Rules::kPlain, 0, {{1, {a, b}}, {1, {b, a}}}, "2*a*b"},
      {Rules::kPlain, 0, {{1, {c, na, b, a, na}}}, "a*~a*~a*b*c"},
      {Rules::kBinary, 0, {}, "0"},
      {Rules::kBinary, 3, {{4, {}}, {0, {a, b}}}, "7"},
      {Rules::kBinary, 0, {{1, {na}}}, "1 -a"},
      {Rules::kBinary, 0, {{1, {a, a}}}, "a"},
      {Rules::kBinary, 0, {{1, {a, na}}}, "0"},
      {Rules::kBinary, 0, {{1, {na, a}}}, "0"},
      {Rules::kBinary, 0, {{1, {na, na}}}, "1 -a"},
      {Rules::kBinary, 0, {{1, {na, nb}}}, "1 -a -b +a*b"},
      {Rules::kBinary, 0, {{2, {na, b}}}, "2*b -2*a*b"},
      {Rules::kBinary, 0, {{2, {b, na}}}, "2*b -2*a*b"},
      {Rules::kBinary, 0, {{5, {a, nb}}}, "5*a -5*a*b"},
      {Rules::kBinary, 0, {{1, {b, a}}}, "a*b"},
      {Rules::kBinary, 0, {{1, {a, b, nc}}}, "a*b*~c"},
      {Rules::kBinary, 0, {{1, {nc, b, na}}}, "~a*b*~c"},
      {Rules::kBinary, 0, {{1, {a, a, b}}}, "a*b"},
      {Rules::kBinary, 0, {{1, {a, na, b}}}, "0"},
      {Rules::kBinary, 0, {{1, {na, b, b}}}, "b -a*b"},
      {Rules::kBinary, 0, {{1, {na, na, na}}}, "1 -a"},
      {Rules::kBinary, 0, {{3, {nb, na, nb, na}}}, "3 -3*a -3*b +3*a*b"},
      {Rules::kBinary, 0, {{1, {nc, c, a, b}}}, "0"},
      {Rules::kBinary, 0, {{1, {nc, nb, na, nc}}}, "~a*~b*~c"},
      {Rules::kBinary, 0, {{1, {na}}, {1, {a}}}, "1"},
      {Rules::kSpin, 0, {}, "0"},
      {Rules::kSpin, 0, {{1, {na}}}, "-a"},
      {Rules::kSpin, 0, {{1, {a, a}}}, "1"},
      {Rules::kSpin, 0, {{1, {a, a, a}}}, "a"},
      {Rules::kSpin, 0, {{1, {na, nb}}}, "a*b"},
      {Rules::kSpin, 0, {{1, {a, na}}}, "-1"},
      {Rules::kSpin, 0, {{3, {a, b, a}}}, "3*b"},
      {Rules::kSpin, 0, {{2, {nc, b, na, b, a}}}, "2*c"},
  };
  for (const Case& k : cases) {
    const ExprImpl in = make_expr(k.constant, k.terms);
    SCOPED_TRACE(testing::Message() << static_cast<int>(k.rules) << ": " << in.str());
    EXPECT_EQ(simplify(in, k.rules).str(), k.text);
  }
}

// What the model constructor checks: ids strictly ascending within a term,
// and no negated literal in terms of degree 1 or 2.
void expect_binary_form(const ExprImpl& s) {
  for (const TermSpec& t : terms_of(s)) {
    ASSERT_FALSE(t.lits.empty());
    ASSERT_FALSE(t.coeff.is_zero());
    for (size_t i = 0; i + 1 < t.lits.size(); ++i) {
      ASSERT_LT(t.lits[i] & VarSet::kIdMask, t.lits[i + 1] & VarSet::kIdMask);
    }
    if (t.lits.size() <= 2) {
      for (uint32_t lit : t.lits) ASSERT_EQ(lit & VarSet::kNegBit, 0u);
    }
  }
}

void expect_spin_form(const ExprImpl& s) {
  for (const TermSpec& t : terms_of(s)) {
    ASSERT_FALSE(t.lits.empty());
    for (size_t i = 0; i + 1 < t.lits.size(); ++i) ASSERT_LT(t.lits[i], t.lits[i + 1]);
    for (uint32_t lit : t.lits) ASSERT_EQ(lit & VarSet::kNegBit, 0u);
  }
}

TEST(SimplifyTest, RandomPolynomialsKeepTheirValue) {
  // Seeds 31 and 32 have 1500 terms: the parallel paths with four workers.
  for (uint64_t seed = 1; seed <= 32; ++seed) {
    std::mt19937_64 rng(seed);
    const int n = 6 + static_cast<int>(seed % 5);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n << " variables");
    const std::vector<uint32_t> v = new_vars("r" + std::to_string(seed) + "_", n);
    const int terms = seed > 30 ? 1500 : 20 + static_cast<int>(rng() % 60);
    const ExprImpl e = random_expr(rng, v, terms, 6);
    const ExprImpl plain = vexo::expr_simplify(e);
    const ExprImpl binary = vexo::expr_simplify_as_binary(e);
    const ExprImpl spin = vexo::expr_simplify_as_spin(e);
    expect_binary_form(binary);
    expect_spin_form(spin);
    // Simplifying again changes nothing.
    EXPECT_EQ(vexo::expr_simplify_as_binary(binary).str(), binary.str());
    EXPECT_EQ(vexo::expr_simplify_as_spin(spin).str(), spin.str());
    EXPECT_EQ(vexo::expr_simplify(plain).str(), plain.str());
    const Evaluator of_e(e, v), of_plain(plain, v), of_binary(binary, v), of_spin(spin, v);
    for (uint64_t bits = 0; bits < (uint64_t{1} << n); ++bits) {
      const energy_t zero_one = of_e(bits, false);
      const energy_t plus_minus = of_e(bits, true);
      ASSERT_EQ(of_binary(bits, false), zero_one) << bits;
      ASSERT_EQ(of_plain(bits, false), zero_one) << bits;
      ASSERT_EQ(of_spin(bits, true), plus_minus) << bits;
      ASSERT_EQ(of_plain(bits, true), plus_minus) << bits;
    }
  }
}

// The input stays as it was: same text before and after each engine.
TEST(SimplifyTest, InputIsOnlyRead) {
  std::mt19937_64 rng(5);
  const std::vector<uint32_t> v = new_vars("ro", 8);
  const ExprImpl e = random_expr(rng, v, 1500);
  const std::string before = e.str();
  for (Rules r : {Rules::kPlain, Rules::kBinary, Rules::kSpin}) simplify(e, r);
  EXPECT_EQ(e.str(), before);
}

// A large input built the same way in every process: 3000 terms over 40
// variables (each engine, the merge and the binary expansion go parallel
// with four workers), plus products and squares past their thresholds.
std::string large_results() {
  std::mt19937_64 rng(2024);
  const std::vector<uint32_t> v = new_vars("big", 40);
  const ExprImpl e = random_expr(rng, v, 3000, 5);
  const ExprImpl a = random_expr(rng, v, 60, 2);
  const ExprImpl b = random_expr(rng, v, 40, 2);
  std::string out;
  for (const ExprImpl& x : {vexo::expr_simplify(e), vexo::expr_simplify_as_binary(e), vexo::expr_simplify_as_spin(e),
                            a.mul(b), a.sqr(), vexo::expr_simplify_as_binary(a.mul(b))}) {
    out += x.str();
    out += '\n';
  }
  return out;
}

TEST(SimplifyTest, DISABLED_PrintLargeResults) { std::fputs(("<<<" + large_results() + ">>>").c_str(), stdout); }

// The printed text of a fresh process with the given worker count.
std::string large_results_with(const char* workers) {
  const spawn_self::Outcome run = spawn_self::run_test("SimplifyTest.DISABLED_PrintLargeResults", workers);
  EXPECT_TRUE(run.passed) << run.out;
  const size_t begin = run.out.find("<<<"), end = run.out.rfind(">>>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "(no output)";
  return run.out.substr(begin + 3, end - begin - 3);
}

TEST(SimplifyTest, LargeInputsGiveTheSameTextWithOneAndFourWorkers) {
  const std::string one = large_results_with("1");
  const std::string four = large_results_with("4");
  EXPECT_GT(one.size(), 10000u);
  EXPECT_TRUE(one == four) << "texts differ";
}

}  // namespace
