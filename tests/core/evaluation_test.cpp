// Evaluation against a direct evaluator of the unsimplified expression: the
// model energy, the solution energy and expression values on every
// assignment of random polynomials, then the rules of the mapping form and
// its parallel path.
#include "core/evaluation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/model_impl.hpp"
#include "core/simplify.hpp"
#include "core/sol_impl.hpp"
#include "carrier_support.hpp"
#include "poly_oracle.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::abi_bigint;
using vexo::energy_t;
using vexo_test::read_out;
// The tests compare the core's evaluators with direct_value, which walks an unsimplified ExprImpl
// term by term. Random polynomials are checked on all 2^n assignments through a model, three kinds
// of solution and the mapping form. Fixed tables then pin the model's word layout, foreign and
// repeated literals, and the mapping's duplicate, extra and missing keys. kNeg is bit 31 of a
// literal, the negation flag.
constexpr uint32_t kNeg = 0x80000000u;

// Value of e with variable id v worth value[v]; a negated literal is 1 - v.
// Works for any integers, unlike a 0/1 assignment.
energy_t direct_value(const ExprImpl& e, const std::vector<energy_t>& value) {
  energy_t sum = e.constant;
  for (const poly_oracle::TermSpec& t : poly_oracle::terms_of(e)) {
    energy_t p = t.coeff;
    for (uint32_t lit : t.lits) {
      // value.at throws for an id past the vector, so a stray id shows as an exception instead of
      // a wrong sum.
      const energy_t& v = value.at(lit & ~kNeg);
      p *= (lit & kNeg) != 0 ? energy_t(1 - v) : v;
    }
    sum += p;
  }
  return sum;
}

// fresh_vars resets the global registry first. The tests index value by id, so they rely on the n
// new ids falling in 0..n−1.
std::vector<uint32_t> fresh_vars(uint32_t n) {
  vexo_var_reset();
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < n; ++i) ids.push_back(vexo_new_var(("x" + std::to_string(i)).c_str()));
  return ids;
}

// Every assignment of up to 10 variables: the model of the binary
// simplification, a solution over it, a solution made straight from the
// expression, and the expression itself on a model of all its variables
// must all give the unsimplified expression's value.
TEST(EvaluationTest, RandomPolynomialsMatchTheDirectValueOnEveryAssignment) {
  const uint64_t seed = 0x5eed2026;
  SCOPED_TRACE(seed);
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    // n cycles from 1 to 10, so the largest trial walks 1024 assignments.
    const uint32_t n = 1 + trial % 10;
    const std::vector<uint32_t> ids = fresh_vars(n);
    const ExprImpl e = poly_oracle::random_expr(rng, ids, 1 + static_cast<int>(rng() % 14), 4);
    SCOPED_TRACE(e.str());

    // The model comes from the binary simplification, so its variable list can differ from ids.
    // Bits are placed by m->vars for that reason.
    std::unique_ptr<ModelImpl> m(vexo_model_create(std::make_unique<ExprImpl>(vexo::expr_simplify_as_binary(e)).get()));
    std::unique_ptr<SolImpl> sol(vexo_sol_create(m.get()));
    std::unique_ptr<SolImpl> from_expr(vexo_sol_create_from_expr(&e));
    // Each id becomes a degree-1 term, so the wide model covers every variable, including ones the
    // simplification may drop.
    ExprImpl all_vars;
    for (uint32_t id : ids) all_vars.iadd_var(id);
    std::unique_ptr<SolImpl> wide(vexo_sol_create(std::make_unique<ModelImpl>(all_vars).get()));

    // Bit i of mask is the value of ids[i]. For n = 3 and mask 0b101, x0 = 1, x1 = 0 and x2 = 1.
    for (uint64_t mask = 0; mask < (uint64_t{1} << n); ++mask) {
      std::vector<energy_t> value(n);
      for (uint32_t i = 0; i < n; ++i) value[ids[i]] = (mask >> i) & 1;
      const energy_t want = direct_value(e, value);

      std::vector<uint64_t> words(1, 0);
      // Bit i of the word is the model's i-th variable, and one word suffices since n ≤ 10.
      for (uint32_t i = 0; i < m->var_count(); ++i) words[0] |= uint64_t(value[m->vars[i]].convert_to<int>()) << i;
      ASSERT_EQ(read_out([&](abi_bigint* o) { vexo_model_eval(m.get(), words.data(), o); }), want) << mask;

      // Write through plain and negated ids alike.
      for (SolImpl* s : {sol.get(), from_expr.get(), wide.get()}) {
        for (uint32_t i = 0; i < n; ++i) {
          // A solution accepts only its model's variables, so the others are skipped.
          if (!vexo_sol_has(s, ids[i])) continue;
          const int bit = value[ids[i]].convert_to<int>();
          // Alternating on mask + i writes about half the bits through the negated id with the
          // flipped value, so both forms must set the same bit.
          if ((mask + i) % 2 == 0) {
            vexo_sol_set(s, ids[i], bit);
          } else {
            vexo_sol_set(s, ids[i] | kNeg, 1 - bit);
          }
        }
      }
      EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_sol_compute_energy(sol.get(), o); }), want) << mask;
      EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_sol_compute_energy(from_expr.get(), o); }), want) << mask;
      EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_sol_eval_expr(wide.get(), &e, o); }), want) << mask;
      // sol's model may lack some of e's variables, so this result is compared with
      // expr_eval_with_model on the same words, not with want.
      EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_sol_eval_expr(sol.get(), &e, o); }),
                vexo::expr_eval_with_model(e, *m, words.data()));

      // Each value becomes its own carrier record. The call reads the records by pointer, and the
      // test frees their limbs afterward.
      std::vector<abi_bigint> records;
      for (uint32_t i = 0; i < n; ++i) records.emplace_back(value[ids[i]]);
      std::vector<const abi_bigint*> ptrs;
      for (const abi_bigint& r : records) ptrs.push_back(&r);
      EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_expr_eval_map(&e, ids.data(), ptrs.data(), n, o); }), want);
      for (abi_bigint& r : records) std::free(r.limbs);
    }
  }
}

// Values here are any integers, so a negated literal counts as 1 − v: v = 5 gives −4. A match
// therefore shows the mapping does not reduce values to bits.
TEST(EvaluationTest, MappingTakesAnyIntegers) {
  const uint64_t seed = 77;
  SCOPED_TRACE(seed);
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 50; ++trial) {
    const std::vector<uint32_t> ids = fresh_vars(6);
    const ExprImpl e = poly_oracle::random_expr(rng, ids, 10, 4);
    std::vector<energy_t> value(6);
    for (energy_t& v : value) v = poly_oracle::random_coeff(rng);
    std::vector<abi_bigint> records;
    for (const energy_t& v : value) records.emplace_back(v);
    std::vector<const abi_bigint*> ptrs;
    for (const abi_bigint& r : records) ptrs.push_back(&r);
    EXPECT_EQ(vexo::expr_eval_map(e, ids.data(), ptrs.data(), ids.size()), direct_value(e, value));
    for (abi_bigint& r : records) std::free(r.limbs);
  }
}

TEST(EvaluationTest, ModelEnergyOfTheFixture) {
  const std::vector<uint32_t> x = fresh_vars(4);
  // 3 + 2*x0 - x0*x1 + 5*x1*x2*~x3, already in binary form.
  ExprImpl e;
  e.constant = 3;
  e.push_term(TermImpl(2, &x[0], 1));
  const uint32_t t2[] = {x[0], x[1]};
  e.push_term(TermImpl(-1, t2, 2));
  const uint32_t t3[] = {x[1], x[2], x[3] | kNeg};
  e.push_term(TermImpl(5, t3, 3));
  const ModelImpl m(e);
  struct Case {
    uint64_t word;
    int energy;
  } cases[] = {{0b0000, 3}, {0b0111, 9}, {0b1111, 4}, {0b0001, 5}, {0b0110, 8}, {0b1110, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(vexo::model_energy(m, &c.word), c.energy);
  }
  // No variables: the words are never read.
  ExprImpl constant_only;
  constant_only.constant = -12;
  // With no variables the words are never read, so a null pointer is allowed.
  EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_model_eval(std::make_unique<ModelImpl>(constant_only).get(), nullptr, o); }),
            -12);
}

TEST(EvaluationTest, ExpressionOnAModelsWords) {
  const std::vector<uint32_t> v = fresh_vars(3);  // x0, x1 in the model, x2 not
  ExprImpl model_expr;
  model_expr.iadd_var(v[0]);
  model_expr.iadd_var(v[1]);
  const ModelImpl m(model_expr);
  // 0b11 sets both model variables. In the first case the 7·x0·x2 term drops out as foreign,
  // giving 1 + 2·x1 = 3.
  const uint64_t both = 0b11;
  auto expr_of = [](energy_t k, std::vector<std::pair<energy_t, std::vector<uint32_t>>> terms) {
    ExprImpl e;
    e.constant = k;
    // Terms go straight into rest_terms, so zero coefficients, degree-0 terms and repeated
    // literals stay as written.
    for (auto& [c, lits] : terms) e.rest_terms.emplace_back(c, lits.data(), static_cast<uint32_t>(lits.size()));
    return e;
  };
  struct Case {
    const char* what;
    ExprImpl e;
    uint64_t word;
    int value;
  } cases[] = {
      {"foreign variable adds nothing", expr_of(1, {{7, {v[0], v[2]}}, {2, {v[1]}}}), both, 3},
      {"foreign negated variable adds nothing", expr_of(0, {{7, {v[2] | kNeg}}}), 0, 0},
      {"degree-0 term adds its coefficient", expr_of(1, {{4, {}}, {2, {v[0]}}}), 0, 5},
      {"zero coefficient skipped", expr_of(0, {{0, {v[0]}}, {3, {v[0]}}}), both, 3},
      {"x*x true when x = 1", expr_of(0, {{6, {v[0], v[0]}}}), 0b01, 6},
      {"x*~x never true", expr_of(0, {{6, {v[0], v[0] | kNeg}}}), 0b01, 0},
      {"~x true when x = 0", expr_of(0, {{6, {v[1] | kNeg}}}), 0b01, 6},
      {"repeated terms each add", expr_of(0, {{2, {v[1]}}, {2, {v[1]}}}), both, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_out([&](abi_bigint* o) { vexo_expr_eval_with_model(&c.e, &m, &c.word, o); }), c.value);
  }
}

class EvalMapTest : public testing::Test {
 protected:
  void SetUp() override {
    // SetUp builds e = 1 + 3·x·~y over two new variables for each test.
    const std::vector<uint32_t> v = fresh_vars(2);
    x = v[0];
    y = v[1];
    // 1 + 3*x*~y
    e.constant = 1;
    const uint32_t lits[] = {x, y | kNeg};
    e.push_term(TermImpl(3, lits, 2));
  }
  // Values become carrier records and the call gets their pointers. The Free guard releases those
  // limbs even when vexo_expr_eval_map throws.
  energy_t eval(const ExprImpl& ex, std::vector<uint32_t> keys, std::vector<energy_t> values) {
    std::vector<abi_bigint> records;
    for (const energy_t& v : values) records.emplace_back(v);
    std::vector<const abi_bigint*> ptrs;
    for (const abi_bigint& r : records) ptrs.push_back(&r);
    abi_bigint out;
    struct Free {
      std::vector<abi_bigint>& r;
      ~Free() {
        for (abi_bigint& a : r) std::free(a.limbs);
      }
    } release{records};
    vexo_expr_eval_map(&ex, keys.data(), ptrs.data(), keys.size(), &out);
    energy_t result = vexo::to_energy(out);
    std::free(out.limbs);
    return result;
  }
  uint32_t x = 0, y = 0;
  ExprImpl e;
};

TEST_F(EvalMapTest, Values) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    std::vector<energy_t> values;
    int want;
  } cases[] = {
      {"negated literal is 1 - v", {x, y}, {5, -2}, 46},
      {"later duplicate key wins", {x, y, x}, {9, -2, 5}, 46},
      {"extra keys ignored", {y, x, 12345}, {0, 2, 1}, 7},
      {"zero values", {x, y}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(eval(e, c.keys, c.values), c.want);
  }
  // Only a constant and degree-0 terms: nothing needs mapping.
  ExprImpl k;
  k.constant = 4;
  k.rest_terms.emplace_back(energy_t(6));
  // The constant 4 plus the degree-0 term 6 gives 10 with no keys at all.
  EXPECT_EQ(eval(k, {}, {}), 10);
}

TEST_F(EvalMapTest, UnmappedVariablesFail) {
  ExprImpl zero_term;  // a zero-coefficient term still needs its variable
  zero_term.iadd_var(x);
  zero_term.rest_terms.emplace_back(energy_t(0), &y, 1);
  ExprImpl negated_x;
  negated_x.iadd_var(x | kNeg);
  struct Case {
    const char* what;
    const ExprImpl* ex;
    std::vector<uint32_t> keys;
  } cases[] = {
      {"y unmapped", &e, {x}},
      {"key with bit 31 does not map y", &e, {x, y | kNeg}},
      {"key with bit 31 does not map ~x", &negated_x, {x | kNeg}},
      {"no keys", &e, {}},
      {"zero-coefficient term", &zero_term, {x}},
  };
  // Keys match whole ids, so a key with bit 31 set never maps a variable, and a zero-coefficient
  // term still needs its variable mapped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<energy_t> values(c.keys.size(), 1);
    EXPECT_THAT([&] { eval(*c.ex, c.keys, values); },
                ThrowsMessage<std::runtime_error>(HasSubstr("eval: variable not found in mapping")));
  }
}

// 1200 terms take the parallel path when VEXO_NUM_THREADS=4; the value must
// be the directly computed one in both runs.
TEST(EvaluationTest, LargeMappingEvaluation) {
  const uint64_t seed = 4242;
  SCOPED_TRACE(seed);
  std::mt19937_64 rng(seed);
  const std::vector<uint32_t> ids = fresh_vars(12);
  ExprImpl e = poly_oracle::random_expr(rng, ids, 1200, 4);
  std::vector<energy_t> value(ids.size());
  // Values range over −1000..1000, so the products go past the 0/1 case.
  for (energy_t& v : value) v = energy_t(static_cast<int64_t>(rng() % 2001) - 1000);
  std::vector<abi_bigint> records;
  for (const energy_t& v : value) records.emplace_back(v);
  std::vector<const abi_bigint*> ptrs;
  for (const abi_bigint& r : records) ptrs.push_back(&r);
  EXPECT_EQ(vexo::expr_eval_map(e, ids.data(), ptrs.data(), ids.size()),
            direct_value(e, value));

  // An unmapped variable in the last term only: the call fails on this
  // thread and the caller's record keeps its limbs.
  const uint32_t stranger = vexo_new_var("stranger");
  e.rest_terms.emplace_back(energy_t(1), &stranger, 1);
  // out holds 77 in its own limbs before the call, and the checks after the throw require the
  // failed call to leave both the pointer and the value unchanged.
  abi_bigint out(energy_t(77));
  uint64_t* limbs_before = out.limbs;
  EXPECT_THAT([&] { vexo_expr_eval_map(&e, ids.data(), ptrs.data(), ids.size(), &out); },
              ThrowsMessage<std::runtime_error>(HasSubstr("eval: variable not found in mapping")));
  EXPECT_EQ(out.limbs, limbs_before);
  EXPECT_EQ(vexo::to_energy(out), 77);
  std::free(out.limbs);
  for (abi_bigint& r : records) std::free(r.limbs);
}

}  // namespace
