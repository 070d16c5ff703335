// Integer variables: the coefficient rule, registration and names, the
// expression, decomposition round trips and the refused inputs.
#include "core/var_int_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/var_set.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::abi_bigint;
using vexo::energy_t;

// Shifting an energy_t keeps powers such as 2^66 and 2^130 exact past 64 bits.
energy_t pow2(unsigned k) { return energy_t(1) << k; }

// Owns carrier records for one call's arguments.
struct Records {
  std::vector<abi_bigint> r;
  explicit Records(std::vector<energy_t> values) {
    for (const energy_t& v : values) r.emplace_back(v);
  }
  // Each record's limbs are released with std::free, the same way the tests free records returned
  // by the C entries.
  ~Records() {
    for (abi_bigint& a : r) std::free(a.limbs);
  }
  const abi_bigint* operator[](size_t i) const { return &r[i]; }
};

// A two-call protocol. The count call sizes the output array, then the fill call writes that many
// records, whose limbs are freed once converted.
std::vector<energy_t> comp_coeffs(const energy_t& min, const energy_t& max) {
  Records in({min, max});
  const uint64_t k = vexo_comp_coeffs_count(in[0], in[1]);
  std::vector<abi_bigint> out(k);
  vexo_comp_coeffs(in[0], in[1], out.data());
  std::vector<energy_t> values;
  for (abi_bigint& o : out) {
    values.push_back(vexo::to_energy(o));
    std::free(o.limbs);
  }
  return values;
}

// Coefficients are powers of two 1, 2, 4, … while they fit the span, and the last one is the
// remainder. For -2..8 the span is 10: 1 + 2 + 4 = 7, leaving 3. For 0..8: 7 leaves 1. An empty or
// inverted range gives none. For 0..2^70, the powers 2^0..2^69 plus a final 1 make 71
// coefficients.
TEST(VarIntImplTest, CoefficientRule) {
  struct Case {
    energy_t min, max;
    std::vector<energy_t> coeffs;
  } cases[] = {
      {0, 1, {1}},         {0, 2, {1, 1}},          {0, 3, {1, 2}},       {0, 4, {1, 2, 1}},
      {0, 7, {1, 2, 4}},   {-2, 8, {1, 2, 4, 3}},   {5, 5, {}},           {3, 1, {}},
      {0, 8, {1, 2, 4, 1}}, {-pow2(66), -pow2(66) + 6, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min.str() + ".." + c.max.str());
    EXPECT_EQ(comp_coeffs(c.min, c.max), c.coeffs);
  }
  const std::vector<energy_t> wide = comp_coeffs(0, pow2(70));
  ASSERT_EQ(wide.size(), 71u);
  EXPECT_EQ(wide.back(), 1);
  EXPECT_EQ(wide[69], pow2(69));
  // Every span sums to itself with the last coefficient at most the one
  // before doubled.
  for (int span = 1; span < 300; ++span) {
    // The ranges end at 0, so the coefficients reflect only the span.
    const std::vector<energy_t> cs = VarIntImpl::coefficients(-span, 0);
    energy_t sum = 0;
    for (const energy_t& c : cs) sum += c;
    EXPECT_EQ(sum, span);
    for (size_t i = 0; i + 1 < cs.size(); ++i) EXPECT_EQ(cs[i], pow2(static_cast<unsigned>(i)));
  }
}

// A registered "before" variable makes the int's variables take the next consecutive ids. A span
// of 1 uses the bare name, and wider spans add [i]. The expression is min plus each coefficient
// times its variable. A zero min is left out, and a fixed or inverted range registers nothing and
// leaves only min.
TEST(VarIntImplTest, RegistrationNamesAndExpressions) {
  struct Case {
    const char* name;
    energy_t min, max;
    std::vector<std::string> var_names;
    std::string expr;
  } cases[] = {
      {"n", -2, 8, {"n[0]", "n[1]", "n[2]", "n[3]"}, "-2 +n[0] +2*n[1] +4*n[2] +3*n[3]"},
      {"n", 0, 1, {"n"}, "n"},
      {"n", 0, 2, {"n[0]", "n[1]"}, "n[0] +n[1]"},
      {"", 4, 5, {""}, "4 +"},
      {"k", 5, 5, {}, "5"},
      {"k", 3, 1, {}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.min.str() + ".." + c.max.str());
    vexo_var_reset();
    const uint32_t before = vexo_new_var("before");
    Records bounds({c.min, c.max});
    ExprImpl* e = nullptr;
    std::unique_ptr<VarIntImpl> v(vexo_varint_create(c.name, bounds[0], bounds[1], &e));
    std::unique_ptr<ExprImpl> owned(e);
    ASSERT_EQ(vexo_varint_var_count(v.get()), c.var_names.size());
    EXPECT_EQ(vexo_var_count(), 1 + c.var_names.size());
    for (uint64_t i = 0; i < c.var_names.size(); ++i) {
      EXPECT_EQ(vexo_varint_var(v.get(), i), before + 1 + i);
      EXPECT_EQ(vexo_var_str(vexo_varint_var(v.get(), i)), c.var_names[i]);
    }
    EXPECT_EQ(e->str(), c.expr);
    EXPECT_STREQ(vexo_varint_name(v.get()), c.name);
    // A clone shares the variables and registers nothing.
    std::unique_ptr<VarIntImpl> clone(vexo_varint_clone(v.get()));
    EXPECT_EQ(vexo_var_count(), 1 + c.var_names.size());
    EXPECT_EQ(clone->ids, v->ids);
    // The bounds come back in caller-owned records, freed below.
    abi_bigint lo, hi;
    vexo_varint_min(clone.get(), &lo);
    vexo_varint_max(clone.get(), &hi);
    EXPECT_EQ(vexo::to_energy(lo), c.min);
    EXPECT_EQ(vexo::to_energy(hi), c.max);
    std::free(lo.limbs);
    std::free(hi.limbs);
  }
  // Destroy accepts a null handle.
  vexo_varint_destroy(nullptr);
}

// With given ids and coefficients nothing new is registered, so the count stays at a and b. The
// expression is min 1 plus 5*b, and the coefficient read back at index 1 is 5.
TEST(VarIntImplTest, OverGivenVariables) {
  vexo_var_reset();
  const uint32_t a = vexo_new_var("a"), b = vexo_new_var("b");
  Records bounds({1, 2});
  Records cs({0, 5});  // a leading 0 lands in the empty first slot and is replaced
  const uint32_t ids[] = {a, b};
  ExprImpl* e = nullptr;
  std::unique_ptr<VarIntImpl> v(vexo_varint_create_with_vars("w", bounds[0], bounds[1], cs.r.data(), ids, 2, &e));
  std::unique_ptr<ExprImpl> owned(e);
  EXPECT_EQ(vexo_var_count(), 2u);
  EXPECT_EQ(e->str(), "1 +5*b");
  EXPECT_EQ(vexo_varint_var_count(v.get()), 2u);
  abi_bigint c;
  vexo_varint_coeff(v.get(), 1, &c);
  EXPECT_EQ(vexo::to_energy(c), 5);
  std::free(c.limbs);
}

// Bits must satisfy min + Σ bit_i·coeff_i = x. Spans up to 1000 are checked exhaustively. Wider
// spans are checked at both ends and at 200 points drawn from two 64-bit draws taken modulo span +
// 1.
TEST(VarIntImplTest, Decomposition) {
  struct Case {
    energy_t min, max;
  } cases[] = {{-2, 8}, {0, 1}, {5, 5}, {0, 1000}, {-pow2(65), pow2(65) + 3}};
  const uint64_t seed = 11;
  SCOPED_TRACE(seed);
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min.str() + ".." + c.max.str());
    vexo_var_reset();
    VarIntImpl v("d", c.min, c.max);
    const size_t k = v.coeffs.size();
    auto value_of = [&](const std::vector<uint8_t>& bits) {
      energy_t sum = v.min;
      for (size_t i = 0; i < k; ++i) sum += bits[i] * v.coeffs[i];
      return sum;
    };
    std::vector<energy_t> values;
    const energy_t span = c.max - c.min;
    if (span <= 1000) {
      for (energy_t x = c.min; x <= c.max; ++x) values.push_back(x);
    } else {
      values = {c.min, c.max, c.min + 1, c.max - 1};
      for (int i = 0; i < 200; ++i) values.push_back(c.min + ((energy_t(rng()) << 64 | energy_t(rng())) % (span + 1)));
    }
    for (const energy_t& x : values) EXPECT_EQ(value_of(v.decompose(x)), x) << x;
    // Out-of-range inputs clamp: all zeros below min and all ones above max. All ones sum to min +
    // span = max.
    EXPECT_EQ(v.decompose(c.min - 5), std::vector<uint8_t>(k, 0));
    EXPECT_EQ(v.decompose(c.max + 7), std::vector<uint8_t>(k, 1));
  }

  // Through the C entry: 4 in [-2, 8] is bits 1, 1, 0, 1.
  vexo_var_reset();
  Records in({-2, 8, 4});
  ExprImpl* e = nullptr;
  // The empty-slot mark is no variable id: refused wherever it stands.
  Records cs({1, 2, 4});
  const uint32_t a = vexo_new_var("a");
  // Each row puts the mark in a different position. Every refusal must leave e null.
  const uint32_t with_mark[][3] = {{0xFFFFFFFFu, a, a}, {a, 0xFFFFFFFFu, a}, {a, a, 0xFFFFFFFFu}};
  for (const auto& ids : with_mark) {
    SCOPED_TRACE(&ids - with_mark);
    EXPECT_THAT([&] { vexo_varint_create_with_vars("w", in[0], in[1], cs.r.data(), ids, 3, &e); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("vexo_varint_create_with_vars: literal")));
    EXPECT_EQ(e, nullptr);
  }

  std::unique_ptr<VarIntImpl> v(vexo_varint_create("n", in[0], in[1], &e));
  delete e;
  uint32_t ids[4] = {};
  std::vector<abi_bigint> bits(4);
  bits[2] = abi_bigint(energy_t(99));  // a filled record is released, not leaked
  // With coefficients 1, 2, 4, 3: -2 + 1 + 2 + 3 = 4. The call returns the bit count and fills ids
  // with the int's own variable ids.
  ASSERT_EQ(vexo_varint_decompose(v.get(), in[2], ids, bits.data()), 4u);
  const int want[] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ids[i], v->ids[i]);
    EXPECT_EQ(vexo::to_energy(bits[i]), want[i]) << i;
    std::free(bits[i].limbs);
  }
}

// Flat indexes map row-major onto the recorded shape. In {2, 3}, 5 = 1·3 + 2 gives grid[1][2], and
// 3 gives grid[1][0]. An empty shape gives the bare name, and after a reset the lookup prints "?".
TEST(VarIntImplTest, ArrayElementNames) {
  vexo_var_reset();
  VarSet& registry = VarSet::instance();
  registry.varint_arrays.push_back({0, 6, "grid", {2, 3}});
  registry.varint_arrays.push_back({1, 1, "scalar", {}});
  struct Case {
    int64_t array;
    uint64_t flat;
    std::string name;
  } cases[] = {{0, 5, "grid[1][2]"}, {0, 0, "grid[0][0]"}, {0, 3, "grid[1][0]"}, {1, 0, "scalar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VarIntImpl v("", c.array, c.flat, 0, 1, {1}, {0});
    EXPECT_EQ(std::string(vexo_varint_name(&v)), c.name);
  }
  const VarIntImpl element("", 0, 5, 0, 1, {1}, {0});
  vexo_var_reset();
  EXPECT_STREQ(vexo_varint_name(&element), "?");
  // A newer, empty record at the same index must not be read past its end.
  registry.varint_arrays.push_back({0, 0, "empty", {2, 0}});
  EXPECT_STREQ(vexo_varint_name(&element), "?");
  vexo_var_reset();
}

// A null name is refused by both creators before anything is registered, so the count stays 0 and
// e stays null. For 0..10 (coefficients 1, 2, 4, 3), index 4 equals the count and is refused. The
// out record keeps its prior 3.
TEST(VarIntImplTest, RefusedInputs) {
  vexo_var_reset();
  Records in({0, 10});
  ExprImpl* e = nullptr;
  EXPECT_THAT([&] { vexo_varint_create(nullptr, in[0], in[1], &e); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("VarInt: name must not be null")));
  EXPECT_THAT([&] { vexo_varint_create_with_vars(nullptr, in[0], in[1], nullptr, nullptr, 0, &e); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("VarInt: name must not be null")));
  EXPECT_EQ(vexo_var_count(), 0u);
  EXPECT_EQ(e, nullptr);

  std::unique_ptr<VarIntImpl> v(vexo_varint_create("n", in[0], in[1], &e));
  delete e;
  abi_bigint out(energy_t(3));
  EXPECT_THAT([&] { vexo_varint_var(v.get(), 4); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_varint_var: index 4 out of range (count 4)")));
  EXPECT_THAT([&] { vexo_varint_coeff(v.get(), 4, &out); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_varint_coeff: index 4 out of range (count 4)")));
  EXPECT_EQ(vexo::to_energy(out), 3);
  std::free(out.limbs);
}

}  // namespace
