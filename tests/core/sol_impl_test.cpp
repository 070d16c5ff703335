// Solutions: a whole run over one model, writes through plain and negated
// ids, the energy validity state machine, texts, word sizing, taking the
// words out, and copying between solutions over different models.
#include "core/sol_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/simplify.hpp"
#include "carrier_support.hpp"
#include "poly_oracle.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;
using vexo::abi_bigint;
using vexo::energy_t;
using vexo_test::read_out;
constexpr uint32_t kNeg = 0x80000000u;

const char* const kInvalid =
    "Sol::energy(): energy is invalid (variable changed after last computation). Call comp_energy() first.";

energy_t energy_of(const SolImpl* s) {
  return read_out([&](abi_bigint* o) { vexo_sol_energy(s, o); });
}
energy_t computed(SolImpl* s) {
  return read_out([&](abi_bigint* o) { vexo_sol_compute_energy(s, o); });
}

using poly_oracle::make_expr;

std::vector<uint32_t> fresh_vars(std::vector<std::string> names) {
  vexo_var_reset();
  std::vector<uint32_t> ids;
  for (const std::string& n : names) ids.push_back(vexo_new_var(n.c_str()));
  return ids;
}

// The model is built from the binary-simplified form, so the solution sees the ids x0 to x3 in
// ascending order, and the degree-3 term keeps its ~x3 literal.
TEST(SolImplTest, WholeRunOverTheFixture) {
  const std::vector<uint32_t> x = fresh_vars({"x0", "x1", "x2", "x3"});
  ExprImpl e = make_expr(3, {{2, {x[0]}}, {-1, {x[0], x[1]}}, {5, {x[1], x[2], x[3] | kNeg}}});
  std::unique_ptr<ExprImpl> s(vexo_expr_simplify_as_binary(&e));
  EXPECT_EQ(s->str(), "3 +2*x0 -x0*x1 +5*x1*x2*~x3");
  std::unique_ptr<ModelImpl> m(vexo_model_create(s.get()));
  std::unique_ptr<SolImpl> sol(vexo_sol_create(m.get()));
  // The model is destroyed here, yet the solution's model stays usable further down: its variable
  // lookup and count still answer.
  m.reset();  // the solution keeps its own copy
  // A new solution has every variable at 0, and its energy is valid from the start: only the
  // constant 3 survives, because every other term holds a plain variable that is 0.
  EXPECT_TRUE(vexo_sol_energy_valid(sol.get()));
  EXPECT_EQ(energy_of(sol.get()), 3);
  EXPECT_EQ(vexo_sol_tts(sol.get()), -1.0);
  // Setting x0, x1 and x2 to 1 gives 3 + 2 - 1 + 5*1*1*(1-0) = 9. The next compute must produce
  // this value, since the writes invalidated the old one.
  for (int i = 0; i < 3; ++i) vexo_sol_set(sol.get(), x[i], 1);
  EXPECT_FALSE(vexo_sol_energy_valid(sol.get()));
  EXPECT_THAT([&] { energy_of(sol.get()); }, ThrowsMessage<std::runtime_error>(StrEq(kInvalid)));
  EXPECT_EQ(computed(sol.get()), 9);
  EXPECT_STREQ(vexo_sol_str(sol.get()), "9:{{x0,1},{x1,1},{x2,1},{x3,0}}");
  // With x3 at 1 the ~x3 factor becomes 0, so the energy falls to 3 + 2 - 1 = 4.
  vexo_sol_set(sol.get(), x[3], 1);
  EXPECT_EQ(computed(sol.get()), 4);
  EXPECT_EQ(energy_of(sol.get()), 4);
  EXPECT_EQ(vexo_sol_model_var(sol.get(), 3), x[3]);
  EXPECT_EQ(vexo_model_var_count(vexo_sol_model(sol.get())), 4u);
  // Index 4 is one past the four model variables, so the lookup raises out_of_range instead of
  // reading further.
  EXPECT_THAT([&] { vexo_sol_model_var(sol.get(), 4); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_sol_model_var: index 4 out of range (count 4)")));
}

// The table fixes how a written int becomes a bit. Through the plain id, any nonzero value stores
// 1. Through the negated id, only the value 1 stores 0, while 0 and every other value store 1.
TEST(SolImplTest, WritesThroughPlainAndNegatedIds) {
  const std::vector<uint32_t> v = fresh_vars({"x"});
  const uint32_t x = v[0];
  struct Case {
    uint32_t id;
    int value;
    int stored;
  } cases[] = {
      {x, 1, 1},          {x, 0, 0},         {x, -7, 1},          {x, INT_MIN, 1},   {x, INT_MAX, 1},
      {x | kNeg, 0, 1},   {x | kNeg, 1, 0},  {x | kNeg, 2, 1},    {x | kNeg, -1, 1}, {x | kNeg, INT_MIN, 1},
      {x | kNeg, INT_MAX, 1},
  };
  ExprImpl e = make_expr(0, {{1, {x}}});
  SolImpl sol(ModelImpl{e});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
    // Starting from the opposite bit means the check below can only pass if the second write
    // actually took effect.
    vexo_sol_set(&sol, x, 1 - c.stored);  // start from the other value
    vexo_sol_set(&sol, c.id, c.value);
    EXPECT_EQ(vexo_sol_get(&sol, x), c.stored);
    // Reading through the negated id always gives the complement of the stored bit.
    EXPECT_EQ(vexo_sol_get(&sol, x | kNeg), 1 - c.stored);
    // The model holds one variable, so x lives in bit 0 of word 0.
    EXPECT_EQ(vexo_sol_bits(&sol)[0], static_cast<uint64_t>(c.stored));
  }
}

TEST(SolImplTest, EnergyValidity) {
  const std::vector<uint32_t> v = fresh_vars({"x", "y", "z", "w"});
  // A new solution's energy counts the all-negated term only.
  ExprImpl e = make_expr(2, {{5, {v[0] | kNeg, v[1] | kNeg, v[2] | kNeg}}, {7, {v[3]}}});
  // The temporary model dies at the end of this statement, so the solution relies on its own copy.
  std::unique_ptr<SolImpl> sol(vexo_sol_create(std::make_unique<ModelImpl>(e).get()));
  // At all zeros the energy is 2 + 5*1*1*1 + 7*0 = 7.
  EXPECT_EQ(energy_of(sol.get()), 7);

  vexo_sol_set(sol.get(), v[3], 0);  // same value still invalidates
  EXPECT_THAT([&] { energy_of(sol.get()); }, ThrowsMessage<std::runtime_error>(StrEq(kInvalid)));
  // A clone copies the invalid flag along with the bits.
  std::unique_ptr<SolImpl> invalid_clone(vexo_sol_clone(sol.get()));
  EXPECT_FALSE(vexo_sol_energy_valid(invalid_clone.get()));
  EXPECT_EQ(computed(sol.get()), 7);
  EXPECT_TRUE(vexo_sol_energy_valid(sol.get()));
  // The clone recomputes on its own words and reaches the same 7.
  EXPECT_EQ(computed(invalid_clone.get()), 7);

  // A stored energy is trusted until the next write.
  const abi_bigint stored(energy_t(42));
  // The stored value is read during this call: the limbs are freed straight after, and 42 is still
  // returned below.
  vexo_sol_set_energy(sol.get(), &stored);
  std::free(stored.limbs);
  // While the energy is valid, compute returns the stored 42 and does not evaluate the model.
  EXPECT_EQ(computed(sol.get()), 42);
  vexo_sol_set_tts(sol.get(), 1.5);
  EXPECT_EQ(vexo_sol_tts(sol.get()), 1.5);
  EXPECT_TRUE(vexo_sol_energy_valid(sol.get()));
  // A clone carries over the stored energy and the time-to-solution, not just the bits.
  std::unique_ptr<SolImpl> valid_clone(vexo_sol_clone(sol.get()));
  EXPECT_EQ(energy_of(valid_clone.get()), 42);
  EXPECT_EQ(vexo_sol_tts(valid_clone.get()), 1.5);
  // Writing 0 through ~x sets x to 1, which zeroes the negated term; with w still 0 the energy
  // becomes 2.
  vexo_sol_set(sol.get(), v[0] | kNeg, 0);
  EXPECT_EQ(computed(sol.get()), 2);
  // The clone's words are its own.
  EXPECT_EQ(vexo_sol_get(valid_clone.get(), v[0]), 0);
}

TEST(SolImplTest, UnknownIds) {
  // b is registered but never used in the expression, so the model knows only a.
  const std::vector<uint32_t> v = fresh_vars({"a", "b"});
  ExprImpl e = make_expr(0, {{1, {v[0]}}});
  SolImpl sol{ModelImpl(e)};
  EXPECT_FALSE(vexo_sol_has(&sol, v[1]));
  // A negated id counts as present whenever its plain variable is in the model.
  EXPECT_TRUE(vexo_sol_has(&sol, v[0] | kNeg));
  // Both the plain and the negated id report index 7, so the error text shows the id with the
  // negation bit cleared.
  for (uint32_t id : {7u, 7u | kNeg}) {
    EXPECT_THAT([&] { vexo_sol_get(&sol, id); },
                ThrowsMessage<std::runtime_error>(StrEq("Sol::get: variable not in model (index=7)")));
    EXPECT_THAT([&] { vexo_sol_set(&sol, id, 1); },
                ThrowsMessage<std::runtime_error>(StrEq("Sol::set: variable not in model (index=7)")));
  }
  EXPECT_TRUE(vexo_sol_energy_valid(&sol));  // failed writes change nothing
}

// Ids are taken in the order x, q[0][0] to q[1][1] (q to q+3, row-major), then y. The text lists
// the model's variables in that order, each with its bit, after the energy.
TEST(SolImplTest, Texts) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x");
  const uint64_t shape[] = {2, 2};
  const uint32_t q = vexo_new_var_array("q", shape, 2);
  const uint32_t y = vexo_new_var("y");
  struct Case {
    ExprImpl e;
    std::vector<std::pair<uint32_t, int>> sets;
    bool compute;
    std::string text;
  } cases[] = {
      {make_expr(-3, {{1, {y}}, {-2, {x}}}), {{x, 1}}, true, "-5:{{x,1},{y,0}}"},
      {make_expr(-3, {{1, {y}}, {-2, {x}}}), {{x, 1}}, false, "-3:{{x,1},{y,0}}"},  // invalid still printed
      {make_expr(0, {}), {}, false, "0:{}"},
      {make_expr(7, {}), {}, false, "7:{}"},
      {make_expr(0, {{1, {q + 2, y}}}), {{q + 2, 1}}, true, "0:{{q[1][0],1},{y,0}}"},
      {make_expr(0, {{1, {x, q + 1, q + 3}}}), {{x, 1}, {q + 3, 1}}, false, "0:{{x,1},{q[0][1],0},{q[1][1],1}}"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    SolImpl sol{ModelImpl(c.e)};
    for (auto [id, value] : c.sets) sol.set(id, value);
    if (c.compute) sol.compute_energy();
    EXPECT_EQ(vexo_sol_str(&sol), c.text);
  }
}

TEST(SolImplTest, WordsAndTakingThemOut) {
  vexo_var_reset();
  const uint64_t shape[] = {65};
  // Sixty-five consecutive ids allow models of up to 65 variables. One word holds 64 bits, so the
  // word count is the rounded-up quotient: 64 variables need 1 word and 65 need 2.
  const uint32_t first = vexo_new_var_array("v", shape, 1);
  struct Case {
    uint32_t vars;
    size_t words;
  } cases[] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vars);
    ExprImpl e;
    e.constant = 1;
    // Each of the first c.vars ids enters the model as its own degree-1 term.
    for (uint32_t i = 0; i < c.vars; ++i) e.iadd_var(first + i);
    SolImpl sol{ModelImpl(e)};
    // Setting the last variable puts a bit in the top used position: bit 63 of word 0 for 64
    // variables, bit 0 of word 1 for 65.
    if (c.vars > 0) sol.set(first + c.vars - 1, 1);
    ASSERT_EQ(sol.words.size(), c.words);
    if (c.words == 0) {
      EXPECT_EQ(vexo_sol_bits(&sol), nullptr);
    } else {
      EXPECT_EQ(vexo_sol_bits(&sol)[c.words - 1], uint64_t{1} << ((c.vars - 1) % 64));
    }

    std::vector<uint64_t> taken(100, 9);  // its old buffer is released (LSan)
    // The words move into taken, and its previous size of 100 is replaced by the solution's word
    // count.
    vexo_sol_steal_bits(&sol, &taken);
    ASSERT_EQ(taken.size(), c.words);
    if (c.words > 0) {
      EXPECT_EQ(taken.back(), uint64_t{1} << ((c.vars - 1) % 64));
    }
    EXPECT_EQ(vexo_sol_bits(&sol), nullptr);
    // Capacity 0 shows the storage itself left the solution, not merely its contents.
    EXPECT_EQ(sol.words.capacity(), 0u);
    if (c.vars == 0) continue;  // nothing was there to take

    // Energy, flag, time and model stay readable; word readers refuse.
    EXPECT_FALSE(vexo_sol_energy_valid(&sol));
    const abi_bigint five(energy_t(5));
    // A stored energy makes it valid again, so compute can answer 5 without any words.
    vexo_sol_set_energy(&sol, &five);
    std::free(five.limbs);
    EXPECT_EQ(computed(&sol), 5);
    std::unique_ptr<SolImpl> clone(vexo_sol_clone(&sol));
    // The variable count comes from the model, so it survives the loss of the words.
    EXPECT_EQ(vexo_sol_var_count(clone.get()), c.vars);
    struct Refusal {
      const char* op;
      std::function<void()> call;
    } refusals[] = {
        {"Sol::get", [&] { vexo_sol_get(&sol, first); }},
        {"Sol::set", [&] { vexo_sol_set(&sol, first, 1); }},
        {"Sol::str", [&] { vexo_sol_str(&sol); }},
        {"Sol::eval_expr", [&] { read_out([&](abi_bigint* o) { vexo_sol_eval_expr(&sol, &e, o); }); }},
        {"Sol::steal_bits", [&] { vexo_sol_steal_bits(&sol, &taken); }},
        {"Sol::comp_energy",
         [&] {
           // Invalidating the clone forces compute to read words, which lets the refusal show.
           clone->energy_valid = false;  // as after a write
           computed(clone.get());
         }},
    };
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.op);
      EXPECT_THAT(r.call, ThrowsMessage<std::runtime_error>(HasSubstr(std::string(r.op) + ": solution holds no words")));
    }
    EXPECT_EQ(taken.size(), c.words);  // the refused steal left it alone
  }
}

TEST(SolImplTest, AssembledFromParts) {
  const std::vector<uint32_t> v = fresh_vars({"a", "b"});
  ExprImpl e = make_expr(0, {{3, {v[0], v[1]}}});
  // The constructor takes the model, the words, the energy and the time-to-solution. 0b11 sets
  // both a and b, because ids are ascending.
  SolImpl sol(ModelImpl(e), std::vector<uint64_t>{0b11}, energy_t(-8), 0.25);
  EXPECT_EQ(energy_of(&sol), -8);  // as given, not recomputed
  EXPECT_EQ(sol.tts, 0.25);
  EXPECT_EQ(sol.get(v[1]), 1);
  // Rewriting b with the value it already holds still invalidates, so the next compute evaluates
  // 3*1*1 = 3.
  sol.set(v[1], 1);
  EXPECT_EQ(computed(&sol), 3);
  // A result whose words were taken before assembly.
  SolImpl empty(ModelImpl(e), std::vector<uint64_t>{}, energy_t(1), 0.0);
  EXPECT_THAT([&] { empty.get(v[0]); }, ThrowsMessage<std::runtime_error>(HasSubstr("Sol::get: solution holds no words")));
  // The set already throws, so the compute never runs; the shorter substring matches whichever
  // operation refuses.
  EXPECT_THAT([&] { empty.set(v[0], 1); empty.compute_energy(); },
              ThrowsMessage<std::runtime_error>(HasSubstr("solution holds no words")));
}

TEST(SolImplTest, CopyingBetweenSolutions) {
  const std::vector<uint32_t> v = fresh_vars({"a", "b", "c", "d"});
  // Four models over different subsets of a to d: abc, bd, b alone, and a constant with no
  // variables.
  ExprImpl abc = make_expr(0, {{1, {v[0], v[1], v[2]}}});
  ExprImpl bd = make_expr(0, {{1, {v[1], v[3]}}});
  ExprImpl b = make_expr(0, {{1, {v[1]}}});
  ExprImpl none = make_expr(4, {});
  SolImpl source{ModelImpl(abc)};
  source.set(v[0], 1);
  source.set(v[1], 1);

  // b is copied, then a is missing from the target: nothing is written.
  SolImpl target{ModelImpl(bd)};
  EXPECT_THAT([&] { vexo_sol_set_from_sol(&target, &source); },
              ThrowsMessage<std::runtime_error>(StrEq("Sol::set: variable not in model (index=" +
                                                      std::to_string(v[0]) + ")")));
  // The failed copy leaves the target untouched: b keeps 0, and the energy stays valid.
  EXPECT_EQ(target.get(v[1]), 0);
  EXPECT_TRUE(target.energy_valid);

  SolImpl wide{ModelImpl(make_expr(0, {{1, {v[0], v[1], v[2], v[3]}}}))};
  wide.set(v[3], 1);
  wide.compute_energy();
  // Variables shared with the source take its bits (a, b, c), and d keeps its 1. The printed 0 is
  // the stale energy from before the copy.
  vexo_sol_set_from_sol(&wide, &source);
  EXPECT_EQ(vexo_sol_str(&wide), std::string("0:{{a,1},{b,1},{c,0},{d,1}}"));
  EXPECT_FALSE(wide.energy_valid);

  SolImpl narrow{ModelImpl(b)};
  // Copying a narrower source writes only its variables, so a keeps its 1.
  vexo_sol_set_from_sol(&source, &narrow);  // b := 0
  EXPECT_EQ(source.get(v[1]), 0);
  EXPECT_EQ(source.get(v[0]), 1);

  SolImpl empty{ModelImpl(none)};
  target.compute_energy();
  // A source with no variables writes nothing, so the validity flag is left as it was.
  vexo_sol_set_from_sol(&target, &empty);
  EXPECT_TRUE(target.energy_valid);
  EXPECT_EQ(vexo_sol_str(&target), std::string("0:{{b,0},{d,0}}"));
}

TEST(SolImplTest, CreatedStraightFromAnExpression) {
  const std::vector<uint32_t> v = fresh_vars({"a", "b"});
  // ~a*~b + a*a*b - b*~b + 4: unsimplified, worth 5 at all zero.
  ExprImpl e = make_expr(4, {{1, {v[0] | kNeg, v[1] | kNeg}}, {1, {v[0], v[0], v[1]}}, {-1, {v[1], v[1] | kNeg}}});
  std::unique_ptr<SolImpl> sol(vexo_sol_create_from_expr(&e));
  EXPECT_EQ(energy_of(sol.get()), 5);
  // Repeated and negated literals still count only two distinct variables.
  EXPECT_EQ(vexo_sol_var_count(sol.get()), 2u);
  // Bit 0 of mask is a and bit 1 is b; each computed energy must equal the oracle's 0/1 value of
  // the raw expression.
  for (uint64_t mask = 0; mask < 4; ++mask) {
    sol->set(v[0], mask & 1);
    sol->set(v[1], (mask >> 1) & 1);
    EXPECT_EQ(computed(sol.get()), poly_oracle::evaluate(e, v, mask, false));
  }
  // The destroy entry point must accept null here and return without failing.
  vexo_sol_destroy(nullptr);
}

}  // namespace
