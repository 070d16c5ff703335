// vexo::DeltaModel across all seven integer variants: corner energies, the
// per-variable flip sums and the degree-2 rows and occurrence lists checked
// against brute force on random models, hand-worked fixtures, and the table
// validation that rejects what the flip code could not handle.
#include "vexo/delta_model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "model_fixture.hpp"

namespace {

using namespace vexo::testing_support;
using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;
using vexo::kNegatedBit;

// An empty fixture. Each type in AllVariants supplies a coefficient type C and an energy type E,
// which the tests read as TypeParam::C and TypeParam::E.
template <class V>
class DeltaModelTest : public ::testing::Test {};
TYPED_TEST_SUITE(DeltaModelTest, AllVariants, VariantNames);

// Checks every field of the model against its definition on the raw model.
template <class C, class E>
void expect_matches(const RawModel& raw, const vexo::DeltaModel<C, E>& m) {
  // Every field of the model is rebuilt here from the raw terms alone, so a layout change in
  // DeltaModel shows up as a mismatch against this reference.
  const uint32_t n = raw.n;
  const uint32_t D = static_cast<uint32_t>(raw.tables.size());
  ASSERT_EQ(m.var_count_, n);
  ASSERT_EQ(m.degree_count_, D);
  EXPECT_EQ(to_big(m.constant_), raw.constant);
  // The all-zero and all-one assignments are the two corners whose energies the model precomputes.
  const auto zeros = raw.corner(false);
  const auto ones = raw.corner(true);
  EXPECT_EQ(to_big(m.energy_all_zero_), raw.energy(zeros));
  EXPECT_EQ(to_big(m.energy_all_one_), raw.energy(ones));

  // coeff1_[v]: the change of the degree-1 terms per unit increase of x_v.
  ASSERT_EQ(m.coeff1_.size(), n);
  // A plain literal adds its coefficient per unit rise of x_v, and a negated one subtracts it,
  // because ~x = 1 - x. For example, 5*~x_v contributes -5 to coeff1_[v].
  for (uint32_t v = 0; v < n; ++v) {
    energy_t expected = 0;
    // With D = 0 there is no degree-1 table, so indexing tables[0] would run out of range.
    if (D >= 1) {
      for (const auto& t : raw.tables[0]) {
        if ((t.lits[0] & vexo::kVarMask) == v) expected += (t.lits[0] & kNegatedBit) ? energy_t(-t.coeff) : t.coeff;
      }
    }
    EXPECT_EQ(to_big(m.coeff1_[v]), expected) << "v=" << v;
  }

  // Rows: each degree-2 term twice, in term order within a row.
  ASSERT_EQ(m.term2_offset_.size(), n + 1);
  EXPECT_EQ(m.term2_offset_[0], 0u);
  // Each degree-2 term enters both of its variables' rows. The partner keeps its negation bit, and
  // the coefficient is negated when the row's own literal is negated. For 7*x0*~x1, row 0 gets
  // (1|neg, 7) and row 1 gets (0, -7).
  std::vector<std::vector<std::pair<uint32_t, energy_t>>> rows(n);
  if (D >= 2) {
    for (const auto& t : raw.tables[1]) {
      const uint32_t a = t.lits[0], b = t.lits[1];
      rows[a & vexo::kVarMask].push_back({b, (a & kNegatedBit) ? energy_t(-t.coeff) : t.coeff});
      rows[b & vexo::kVarMask].push_back({a, (b & kNegatedBit) ? energy_t(-t.coeff) : t.coeff});
    }
  }
  for (uint32_t v = 0; v < n; ++v) {
    // Row lengths come from consecutive offsets, which is why term2_offset_ has n+1 entries ending
    // in the total.
    ASSERT_EQ(m.term2_offset_[v + 1] - m.term2_offset_[v], rows[v].size()) << "row " << v;
    for (size_t i = 0; i < rows[v].size(); ++i) {
      EXPECT_EQ(m.term2_other_[m.term2_offset_[v] + i], rows[v][i].first);
      EXPECT_EQ(to_big(m.term2_coeff_[m.term2_offset_[v] + i]), rows[v][i].second);
    }
  }

  // Occurrence lists: grouped by literal code, term order within a code,
  // tables back to back in the flat vectors.
  const uint32_t hi = D >= 2 ? D - 2 : 0;
  ASSERT_EQ(m.hi_table_count_, hi);
  // Each table holds 2n+1 offsets: one start per literal code plus a closing end.
  ASSERT_EQ(m.hi_offset_.size(), size_t{hi} * (2 * n + 1));
  // f counts occurrences (degree per term) and g counts terms across the tables checked so far, so
  // each table's pointers into the flat vectors can be located.
  size_t f = 0, g = 0;
  for (uint32_t t = 0; t < hi; ++t) {
    const auto& table = raw.tables[t + 2];
    const uint32_t degree = t + 3;
    EXPECT_EQ(m.hi_offset_of_[t], m.hi_offset_.data() + t * (2 * n + 1));
    EXPECT_EQ(m.hi_position_of_[t], m.hi_position_.data() + f);
    EXPECT_EQ(m.hi_term_of_[t], m.hi_term_.data() + f);
    EXPECT_EQ(m.hi_negated_count_of_[t], m.hi_negated_count_.data() + g);
    std::vector<std::pair<uint32_t, uint32_t>> expected;  // (term, position) by code
    uint32_t at = 0;
    // A literal code is 2*var plus the negation bit, so x_v is 2v and ~x_v is 2v+1. The expected
    // list runs code by code, then term order, then position within the term.
    for (uint32_t code = 0; code < 2 * n; ++code) {
      EXPECT_EQ(m.hi_offset_of_[t][code], at) << "table " << t << " code " << code;
      for (uint32_t k = 0; k < table.size(); ++k) {
        for (uint32_t j = 0; j < degree; ++j) {
          const uint32_t lit = table[k].lits[j];
          // lit >> 31 is the negation bit, since kNegatedBit is bit 31 here.
          if (2 * (lit & vexo::kVarMask) + (lit >> 31) == code) {
            expected.push_back({k, j});
            ++at;
          }
        }
      }
    }
    EXPECT_EQ(m.hi_offset_of_[t][2 * n], at);
    // Each term contributes one occurrence per literal, so the closing offset equals degree times
    // the term count.
    EXPECT_EQ(at, degree * table.size());
    for (uint32_t i = 0; i < at; ++i) {
      EXPECT_EQ(m.hi_term_of_[t][i], expected[i].first);
      EXPECT_EQ(m.hi_position_of_[t][i], expected[i].second);
    }
    for (uint32_t k = 0; k < table.size(); ++k) {
      uint32_t neg = 0;
      for (uint32_t lit : table[k].lits) neg += lit >> 31;
      EXPECT_EQ(m.hi_negated_count_of_[t][k], neg);
    }
    f += at;
    g += table.size();
  }
  EXPECT_EQ(m.hi_position_.size(), f);
  EXPECT_EQ(m.hi_negated_count_.size(), g);

  // coeff_sum_[v] = E(ones with v = 0) - E(ones).
  ASSERT_EQ(m.coeff_sum_.size(), n);
  // Each flip sum is checked as the energy change when v drops from 1 to 0 in the all-one
  // assignment.
  const energy_t e_ones = raw.energy(ones);
  for (uint32_t v = 0; v < n; ++v) {
    auto bits = ones;
    flip_bit(bits, v);
    EXPECT_EQ(to_big(m.coeff_sum_[v]), raw.energy(bits) - e_ones) << "v=" << v;
  }
}

// With n from 0 to 12 and D from 0 to 4, the 120 seeds also reach models with no variables or no
// term tables.
TYPED_TEST(DeltaModelTest, MatchesBruteForceOnRandomModels) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    const uint32_t n = static_cast<uint32_t>(rng() % 13);
    const uint32_t D = static_cast<uint32_t>(rng() % 5);
    const RawModel raw = random_model(rng, n, D, 60, 6);
    const Tables<C, E> tables(raw);
    expect_matches(raw, tables.model());
  }
}

// The two hand-worked cases: c*x_a*~x_b and c*~x_a*x_b*x_c (a=0, b=1, c=2).
TYPED_TEST(DeltaModelTest, NegatedPartnersTable) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  // The term is 7*x0*~x1. At all ones it is 0. Dropping x0 leaves it 0, so coeff_sum_[0] is 0.
  // Dropping x1 makes it 7, so coeff_sum_[1] is 7.
  RawModel two;
  two.n = 2;
  two.tables = {{}, {{{0, 1 | kNegatedBit}, 7}}};
  const Tables<C, E> t2(two);
  const auto m2 = t2.model();
  EXPECT_EQ(m2.term2_other_, (std::vector<uint32_t>{1 | kNegatedBit, 0}));
  EXPECT_EQ(to_big(m2.term2_coeff_[0]), 7);
  EXPECT_EQ(to_big(m2.term2_coeff_[1]), -7);
  EXPECT_EQ(to_big(m2.coeff_sum_[0]), 0);  // row 0's partner is negated
  EXPECT_EQ(to_big(m2.coeff_sum_[1]), 7);

  // The term is 5*~x0*x1*x2. At all ones, ~x0 is 0, so only dropping x0 changes the energy (by
  // +5). At all zeros, x1 = 0 keeps the term at 0.
  RawModel three;
  three.n = 3;
  three.tables = {{}, {}, {{{0 | kNegatedBit, 1, 2}, 5}}};
  const Tables<C, E> t3(three);
  const auto m3 = t3.model();
  EXPECT_EQ(to_big(m3.coeff_sum_[0]), 5);
  EXPECT_EQ(to_big(m3.coeff_sum_[1]), 0);
  EXPECT_EQ(to_big(m3.coeff_sum_[2]), 0);
  EXPECT_EQ(to_big(m3.energy_all_zero_), 0);
  EXPECT_EQ(to_big(m3.energy_all_one_), 0);
}

// Empty shapes: n = 0, D = 0 with null tables, and empty tables between
// full ones keep their 2n+1 zero-width offsets.
TYPED_TEST(DeltaModelTest, EmptyShapes) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  // The constructor is called directly with n = 0 and D = 0 and null lists. Both corners then
  // equal the constant, and the offsets hold only the closing 0.
  const E constant = E(-9);
  const vexo::DeltaModel<C, E> none(0, 0, &constant, nullptr, nullptr, nullptr);
  EXPECT_EQ(to_big(none.energy_all_zero_), -9);
  EXPECT_EQ(to_big(none.energy_all_one_), -9);
  EXPECT_EQ(none.term2_offset_, std::vector<uint32_t>{0});
  EXPECT_TRUE(none.coeff1_.empty() && none.coeff_sum_.empty() && none.hi_offset_.empty());

  // Five variables without terms still get six zero offsets and one flip sum per variable.
  const vexo::DeltaModel<C, E> vars_only(5, 0, &constant, nullptr, nullptr, nullptr);
  EXPECT_EQ(vars_only.term2_offset_, std::vector<uint32_t>(6, 0));
  EXPECT_EQ(vars_only.coeff_sum_.size(), 5u);

  // Degrees 3 and 5 empty, 4 holds one term.
  RawModel gaps;
  gaps.n = 4;
  gaps.tables = {{}, {}, {}, {{{0, 1 | kNegatedBit, 2, 3}, 3}}, {}};
  const Tables<C, E> tg(gaps);
  const auto m = tg.model();
  ASSERT_EQ(m.hi_table_count_, 3u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(m.hi_offset_of_[0][i], 0u);
  EXPECT_EQ(m.hi_offset_of_[1][8], 4u);
  // The empty first table adds nothing to the flat vector, so its term pointer coincides with the
  // next table's.
  EXPECT_EQ(m.hi_term_of_[0], m.hi_term_of_[1]);
  EXPECT_EQ(m.hi_term_of_[2], m.hi_term_.data() + 4);
  EXPECT_EQ(m.hi_negated_count_of_[2], m.hi_negated_count_.data() + 1);
  expect_matches(gaps, m);
}

// Wrapping arithmetic: a flip sum that leaves the energy type while every
// energy fits comes out exact modulo 2^bits.
TEST(DeltaModelWrapTest, IntermediateOverflowStaysExact) {
  using vexo::kNegatedBit;
  // c32e32: big x1 - big x0 !x1 spans [-big, big]; coeff_sum_[1] = -2 big.
  const int32_t big = 0x7FFFFFFF;
  RawModel raw;
  raw.n = 3;
  // The negative coefficients sum to -big-1 = -2^31 and the positive one is big, so the range
  // bound lies exactly within int32 and every energy fits.
  raw.tables = {{{{1}, big}, {{2}, -1}}, {{{0, 1 | kNegatedBit}, -big}}};
  const Tables<int32_t, int32_t> t(raw);
  const auto m = t.model();
  EXPECT_EQ(to_big(m.energy_all_one_), raw.energy(raw.corner(true)));
  EXPECT_EQ(to_big(m.energy_all_zero_), raw.energy(raw.corner(false)));
  const energy_t exact = raw.energy({0b101}) - raw.energy(raw.corner(true));
  ASSERT_EQ(exact, -2 * energy_t(big));
  // The exact difference -2*big = -2^32+2 does not fit int32. The stored value is its wrap, 2,
  // which is the exact value plus 2^32.
  EXPECT_EQ(to_big(m.coeff_sum_[1]), exact + (energy_t(1) << 32));
}

// A fixed-width model form takes a model only when its energy range bound
// lies within E, bounds on E's limits included; the unbounded form takes
// any model.
TYPED_TEST(DeltaModelTest, EnergyRangeBoundsWithinTheEnergyType) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  // In the bounded case, a case with refused set must throw naming that bound and E's width; a
  // case with refused null must build and match.
  if constexpr (vexo::IntTraits<E>::kBounded) {
    const std::string width = std::to_string(vexo::IntTraits<E>::kBits) + "-bit energies";
    for (const EnergyBoundCase& c : energy_bound_cases<C, E>()) {
      SCOPED_TRACE(c.name);
      const Tables<C, E> t(c.model);
      if (c.refused != nullptr) {
        EXPECT_THAT([&] { t.model(); },
                    ThrowsMessage<std::invalid_argument>(testing::AllOf(
                        HasSubstr("TestSolver: invalid model table: the energy range's " + std::string(c.refused) +
                                  " bound"),
                        HasSubstr("overflows the energy type (" + width + ")"))));
      } else {
        expect_matches(c.model, t.model());
      }
    }
  } else {
    // Coefficients of 2^200 and 2^250 and a constant of 2^300 exceed any fixed width, so only the
    // unbounded form can take this model.
    RawModel huge;
    huge.n = 2;
    huge.constant = energy_t(1) << 300;
    huge.tables = {{{{0}, energy_t(1) << 200}}, {{{0, 1 | kNegatedBit}, -(energy_t(1) << 250)}}};
    const Tables<C, E> t(huge);
    expect_matches(huge, t.model());
  }
}

// With C as int16_t, coefficient limits are -32768 and 32767. Each case gives per-degree term
// counts, literal arrays and coefficient arrays, and a null message means the build must succeed.
TEST(DeltaModelValidationTest, RejectsBadTables) {
  using C = int16_t;
  using E = int32_t;
  const E constant = 0;
  const uint32_t ok1[] = {0};
  const C one[] = {1};
  const C two[] = {1, 1};
  const C c_min[] = {-32768};
  const C c_max2[] = {32767, 32767};
  const uint32_t out_of_range[] = {0, 3};
  const uint32_t twice[] = {1, 1 | kNegatedBit};
  // Negating -32768 in a row of the negated literal needs +32768, which int16 cannot hold. The
  // same coefficient on plain literals is accepted.
  const uint32_t neg_pair[] = {0 | kNegatedBit, 1};
  // Two terms of 32767 on variable 0 sum to 65534 in coeff1_, which is above the int16 maximum.
  const uint32_t same_var_two_terms[] = {0, 0};
  const uint32_t mixed_signs[] = {0, 0 | kNegatedBit};
  const uint32_t plain_pair[] = {0, 1};
  // A negated literal subtracts its coefficient, so 30000x - 30000~x sums to 30000 + 30000 =
  // 60000, which overflows int16.
  const C c_pm[] = {30000, -30000};
  struct Case {
    const char* name;
    uint32_t n, D;
    std::vector<uint32_t> counts;
    std::vector<const uint32_t*> lits;
    std::vector<const C*> coeffs;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"index at n", 3, 2, {0, 1}, {nullptr, out_of_range}, {nullptr, one},
       "TestSolver: invalid model table: term 0 of degree 2: variable index 3 is not below the variable count 3"},
      {"variable twice", 3, 2, {0, 1}, {nullptr, twice}, {nullptr, one},
       "term 0 of degree 2: variable 1 occurs twice"},
      {"null literals", 3, 1, {1}, {nullptr}, {one}, "degree 1 has 1 terms but a null literal or coefficient table"},
      {"null coefficients", 3, 1, {1}, {ok1}, {nullptr}, "null literal or coefficient table"},
      {"null tables with zero count", 3, 2, {1, 0}, {ok1, nullptr}, {one, nullptr}, nullptr},
      {"negated minimum in a row", 2, 2, {0, 1}, {nullptr, neg_pair}, {nullptr, c_min},
       "term 0 of degree 2: the negated coefficient -32768 overflows the coefficient type"},
      {"plain minimum in a row", 2, 2, {0, 1}, {nullptr, plain_pair}, {nullptr, c_min}, nullptr},
      {"linear sum above C", 1, 1, {2}, {same_var_two_terms}, {c_max2},
       "term 1 of degree 1: the linear coefficient sum of variable 0 overflows the coefficient type"},
      {"30000x - 30000~x", 1, 1, {2}, {mixed_signs}, {c_pm}, "the linear coefficient sum of variable 0 overflows"},
      {"same variable in two terms", 1, 1, {2}, {same_var_two_terms}, {two}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = [&] {
      // The last argument names the caller and prefixes every message. The checks below show the
      // prefix is "DeltaModel" when the argument is left out.
      vexo::DeltaModel<C, E> m(c.n, c.D, &constant, c.counts.data(), c.lits.data(), c.coeffs.data(), "TestSolver");
    };
    if (c.message == nullptr) {
      EXPECT_NO_THROW(build());
    } else {
      EXPECT_THAT(build, ThrowsMessage<std::invalid_argument>(HasSubstr(c.message)));
    }
  }
  auto null_constant = [&] { vexo::DeltaModel<C, E> m(1, 0, nullptr, nullptr, nullptr, nullptr, "EasySolver"); };
  // D = 2 with null term-count, literal and coefficient lists is refused at the term-count check,
  // before any term is read.
  auto null_lists = [&] { vexo::DeltaModel<C, E> m(1, 2, &constant, nullptr, nullptr, nullptr); };
  // The degree count is limited to 65535.
  auto too_deep = [&] { vexo::DeltaModel<C, E> m(1, 70000, &constant, nullptr, nullptr, nullptr); };
  EXPECT_THAT(null_constant,
              ThrowsMessage<std::invalid_argument>(HasSubstr("EasySolver: invalid model table: the constant is null")));
  EXPECT_THAT(null_lists,
              ThrowsMessage<std::invalid_argument>(HasSubstr("DeltaModel: invalid model table: the term-count")));
  EXPECT_THAT(too_deep,
              ThrowsMessage<std::invalid_argument>(HasSubstr("degree count 70000 exceeds 65535")));
}

}  // namespace
