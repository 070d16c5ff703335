// The cppint build's narrowed search: the bound picks 64 or 128 bits only
// when nothing can overflow, and the flip state over the narrowed model
// gives exactly the unbounded state's energies, deltas and heap layouts.
#include "vexo/narrowed_model.hpp"
#include "vexo/narrowing_choice.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "model_fixture.hpp"
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"

namespace {

using namespace vexo::testing_support;
using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;
using vexo::NarrowedModel;
using vexo::NarrowEngine;
using vexo::NarrowingChoice;
using vexo::easy::SolDeltaImpl;

energy_t pow2(unsigned k) { return energy_t(1) << k; }

// constant + a*x0 + b*x0*~x1
RawModel two_term_model(const energy_t& constant, const energy_t& a, const energy_t& b) {
  RawModel raw;
  raw.n = 2;
  raw.constant = constant;
  // tables[0] holds the degree-1 term a*x0 and tables[1] the degree-2 term with x1 negated, so the
  // energies are constant at x0 = 0, constant + a + b at (1,0) and constant + a at (1,1).
  raw.tables = {{{{0}, a}}, {{{0, 1 | vexo::kNegatedBit}, b}}};
  return raw;
}

// Each case is paired with its neighbour, and the two differ by one in a single value, so each
// pair pins one edge of the width test. For example, "just below 2^62" and "exactly 2^62" differ
// only in b, by one, and only the first is accepted at 64 bits.
TEST(NarrowedModelTest, WidthFollowsTheBound) {
  struct Case {
    const char* name;
    energy_t constant, a, b;  // model: constant + a*x0 + b*x0*~x1
    bool fits64, fits128;
  } cases[] = {
      {"small", 5, -3, 4, true, true},
      {"just below 2^62", -1, pow2(61), -(pow2(61) - 2), true, true},
      {"exactly 2^62", -1, pow2(61), -(pow2(61) - 1), false, true},
      {"just below 2^126", pow2(125), -(pow2(125) - 1), 0, false, true},
      {"exactly 2^126", pow2(125), -(pow2(125) - 1), 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawModel raw = two_term_model(c.constant, c.a, c.b);
    const Tables<energy_t, energy_t> t(raw);
    // A null result means the model was refused at that width. Both builds read the same unbounded
    // tables of n = 2 variables and D = 2 degrees.
    auto n64 = NarrowedModel<int64_t>::try_build(2, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), "EasySolver");
    auto n128 = NarrowedModel<__int128>::try_build(2, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), "EasySolver");
    EXPECT_EQ(n64 != nullptr, c.fits64);
    EXPECT_EQ(n128 != nullptr, c.fits128);
    // The narrowed model's cached corner energies must equal the brute-force energies exactly,
    // even at 128 bits next to the limit.
    if (n128) {
      const auto ones = raw.corner(true);
      EXPECT_EQ(to_big(n128->model().energy_all_one_), raw.energy(ones));
      EXPECT_EQ(to_big(n128->model().energy_all_zero_), raw.energy(raw.corner(false)));
    }
  }
}

TEST(NarrowedModelTest, TableErrorsStayTheModels) {
  const energy_t constant = 0;
  const uint32_t counts[] = {1};
  // Literal 4 names variable 4 in a two-variable model. The build must throw the model's own
  // error, prefixed by the solver name, rather than refusing quietly.
  const uint32_t lits[] = {4};
  const energy_t coeff[] = {energy_t(3)};
  const uint32_t* lit_tables[] = {lits};
  const energy_t* coeff_tables[] = {coeff};
  EXPECT_THAT([&] { NarrowedModel<int64_t>::try_build(2, 1, &constant, counts, lit_tables, coeff_tables, "EasySolver"); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("EasySolver: invalid model table: term 0 of degree 1")));
  const energy_t* missing[] = {nullptr};
  // A missing coefficient table with a nonzero count makes try_build return null instead of
  // throwing.
  EXPECT_EQ(NarrowedModel<int64_t>::try_build(2, 1, &constant, counts, lit_tables, missing, "EasySolver"), nullptr);
}

// Same flips on the unbounded and the narrowed state: every observable
// value and the heaps' arrangement agree, with coefficients near the limit.
template <class W>
void expect_same_search(const energy_t& scale, uint64_t seeds) {
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    // The random model has 2 to 12 variables, degrees 1 to 4, coefficients of at most 9 and up to
    // 5 terms per degree, plus cancelling twins.
    RawModel raw = random_model(rng, 2 + static_cast<uint32_t>(rng() % 11), 4, 9, 5);
    for (auto& table : raw.tables) {
      // Adding 0 to 2 after scaling keeps the coefficients from all being multiples of the scale,
      // so the low bits are exercised as well.
      for (auto& term : table) term.coeff = term.coeff * scale + static_cast<int>(rng() % 3);
    }
    raw.constant *= scale;
    const Tables<energy_t, energy_t> t(raw);
    const uint32_t D = static_cast<uint32_t>(t.counts.size());
    auto narrowed = NarrowedModel<W>::try_build(t.n, D, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), "EasySolver");
    // The scale is chosen so that every seed's model fits W, so a refusal here is a failure.
    ASSERT_NE(narrowed, nullptr);
    const auto wide_model = t.model();
    SolDeltaImpl<energy_t, energy_t> wide(wide_model);
    SolDeltaImpl<W, W> narrow(narrowed->model());
    // Odd seeds start from all ones, so both starting corners are covered.
    if (seed % 2) {
      wide.set_all_ones();
      narrow.set_all_ones();
    }
    for (int step = 0; step < 100; ++step) {
      const auto v = static_cast<uint32_t>(rng() % t.n);
      // The same flip must report the same changed variables, in the same order, from both states.
      ASSERT_EQ(wide.flip_with_updated_vars(v, true), narrow.flip_with_updated_vars(v, true));
      ASSERT_EQ(wide.energy(), to_big(narrow.energy()));
      // This cross-checks the unbounded state itself against a from-scratch sum.
      ASSERT_EQ(wide.energy(), raw.energy(wide.bits()));
      for (uint32_t w = 0; w < t.n; ++w) ASSERT_EQ(wide.delta(w), to_big(narrow.delta(w)));
      const auto& wi = wide.improving().items();
      const auto& ni = narrow.improving().items();
      ASSERT_EQ(wi.size(), ni.size());
      // Comparing variables index by index checks the heaps' arrangement, not only their contents,
      // so ties must also be broken alike.
      for (size_t i = 0; i < wi.size(); ++i) ASSERT_EQ(wi[i].var, ni[i].var);
      const auto& wp = wide.positive().items();
      const auto& np = narrow.positive().items();
      ASSERT_EQ(wp.size(), np.size());
      for (size_t i = 0; i < wp.size(); ++i) ASSERT_EQ(wp[i].var, np[i].var);
    }
  }
}

// Up to ~40 terms of magnitude <= 9 * 2^55 stay below 2^62.
TEST(NarrowedModelTest, Int64SearchMatchesUnbounded) { expect_same_search<int64_t>(pow2(52) + 12345, 40); }
TEST(NarrowedModelTest, Int128SearchMatchesUnbounded) { expect_same_search<__int128>(pow2(116) + 12345, 40); }

// The choice takes the first listed engine that holds the model: its
// coefficients must fit C and Headroom * S must fit E. The narrowed copy
// gives the model's energies.
TEST(NarrowingChoiceTest, FirstEngineThatHoldsTheModelIsTaken) {
  using Choice = NarrowingChoice<NarrowEngine<int16_t, int32_t>, NarrowEngine<int32_t, int64_t, 1>,
                                 NarrowEngine<__int128, __int128>>;
  struct Case {
    const char* name;
    energy_t constant, a, b;  // model: constant + a*x0 + b*x0*~x1
    int bits;
  } cases[] = {
      {"small", 5, -3, 4, 32},
      {"coefficient past 16 bits", 0, 32768, 1, 64},
      {"2S just below 2^31", pow2(30) - 32769, 32767, -1, 32},
      {"2S reaches 2^31", pow2(30) - 32768, 32767, -1, 64},
      {"S at 2^63 - 1, headroom 1", pow2(63) - pow2(31) - 1, 1, pow2(31) - 1, 64},
      {"S reaches 2^63", pow2(63) - pow2(31), 1, pow2(31) - 1, 128},
      {"coefficient past 32 bits", 0, pow2(31), 0, 128},
      {"S reaches 2^126", pow2(125), -(pow2(125) - 1), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawModel raw = two_term_model(c.constant, c.a, c.b);
    const Tables<energy_t, energy_t> t(raw);
    const Choice choice(2, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), "ExhaustiveSolver");
    EXPECT_EQ(choice.path_bits(), c.bits);
    EXPECT_EQ(choice.narrowed(), c.bits != 0);
    // visit passes the chosen narrowed model to the first callable and otherwise calls the second.
    // Either way the all-ones energy must match brute force.
    const energy_t ones = choice.visit([](const auto& m) { return to_big(m.model().energy_all_one_); },
                                       [&] { return raw.energy(raw.corner(true)); });
    EXPECT_EQ(ones, raw.energy(raw.corner(true)));
  }
}

// The model form sums a variable's linear terms into one coefficient, so
// that sum must fit the engine's coefficients too: 20000 x0 + x1 + 20000 x0
// needs 32-bit coefficients, 20000 x0 + x1 + 20000 x1 does not.
TEST(NarrowingChoiceTest, LinearTermsOfOneVariableCountTogether) {
  using Choice = NarrowingChoice<NarrowEngine<int16_t, int32_t>, NarrowEngine<int32_t, int32_t>>;
  const energy_t constant = 0;
  const uint32_t counts[] = {3};
  const energy_t coeff[] = {20000, 1, 20000};
  const energy_t* coeff_tables[] = {coeff};
  // With third = 0, x0's linear terms sum to 40000, past int16, so 32-bit coefficients are needed.
  // With third = 1, x1's terms sum to 20001, which fits int16. Both engines have a 32-bit E, so
  // path_bits is 32 in each case.
  for (const uint32_t third : {0u, 1u}) {
    SCOPED_TRACE("third term on x" + std::to_string(third));
    const uint32_t lits[] = {0, 1, third};
    const uint32_t* lit_tables[] = {lits};
    const Choice choice(2, 1, &constant, counts, lit_tables, coeff_tables, "T");
    EXPECT_EQ(choice.path_bits(), 32);
    // This yields the byte size of the chosen engine's coefficient type, or 0 on the unbounded
    // path.
    const size_t coeff_bytes = choice.visit([](const auto& m) { return sizeof(*m.coeffs()[0]); }, [] { return size_t{0}; });
    EXPECT_EQ(coeff_bytes, third == 0 ? 4u : 2u);
  }
}

TEST(NarrowingChoiceTest, BadTablesFallBackToTheUnboundedModel) {
  const energy_t constant = 0;
  const uint32_t counts[] = {1};
  const uint32_t lits[] = {0};
  const uint32_t* lit_tables[] = {lits};
  const energy_t* missing[] = {nullptr};
  // With a null coefficient table under a count of 1, no engine is taken, path_bits is 0 and the
  // reported range is invalid.
  const NarrowingChoice<NarrowEngine<int64_t, int64_t>> choice(2, 1, &constant, counts, lit_tables, missing, "T");
  EXPECT_EQ(choice.path_bits(), 0);
  EXPECT_FALSE(choice.range().valid());
}

}  // namespace
