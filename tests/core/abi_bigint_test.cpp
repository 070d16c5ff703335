// The big-integer carrier: encoding and decoding tables, round trips of
// random values, and the out-parameter rule (checked for leaks under LSan).
#include "vexo/abi_bigint.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using vexo::abi_bigint;
using vexo::energy_t;

// The tests pin abi_bigint, the record that carries energy_t across the C interface. It holds a
// sign, limb_count 64-bit magnitude limbs with the least significant limb first, and a limbs array
// that the holder releases with std::free. Encoding writes sign −1, 0 or 1 with no zero top limb,
// while decoding must accept any record a caller builds. pow2 makes the powers of two the tables
// use.
energy_t pow2(unsigned k) { return energy_t(1) << k; }

// Zero is sign 0 with no limbs. The magnitude is stored rather than two's complement, so −(2^64 −
// 1) is one all-ones limb, and −2^200 puts 1 << 8 in limb 3 since 200 = 3·64 + 8.
TEST(AbiBigintTest, EncodesValues) {
  const uint64_t kMax = ~uint64_t{0};
  struct Case {
    energy_t value;
    int32_t sign;
    std::vector<uint64_t> limbs;
  } cases[] = {
      {0, 0, {}},
      {1, 1, {1}},
      {-1, -1, {1}},
      {pow2(64), 1, {0, 1}},
      {-(pow2(64) - 1), -1, {kMax}},
      {pow2(128) + 5, 1, {5, 0, 1}},
      {-pow2(200), -1, {0, 0, 0, uint64_t{1} << 8}},
      {energy_t(-12345678901234567LL), -1, {12345678901234567ULL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.str());
    abi_bigint rec(c.value);
    EXPECT_EQ(rec.sign, c.sign);
    ASSERT_EQ(rec.limb_count, c.limbs.size());
    if (c.limbs.empty()) {
      EXPECT_EQ(rec.limbs, nullptr);
    }
    for (size_t i = 0; i < c.limbs.size(); ++i) EXPECT_EQ(rec.limbs[i], c.limbs[i]) << i;
    EXPECT_EQ(vexo::to_energy(rec), c.value);
    std::free(rec.limbs);
  }
}

// Only the sign of the sign field counts, so 5 reads as + and −3 as −. Sign 0 or count 0 gives 0
// whatever the limbs, and high zero limbs add nothing.
TEST(AbiBigintTest, DecodesRecordsItDidNotWrite) {
  uint64_t seven[] = {7};
  uint64_t padded[] = {5, 0, 0};
  uint64_t two[] = {1, 2};
  struct Case {
    abi_bigint rec;
    energy_t value;
  } cases[] = {
      {{5, 1, seven}, 7},
      {{-3, 1, seven}, -7},
      {{-1, 0, seven}, 0},
      {{0, 2, two}, 0},
      {{1, 3, padded}, 5},
      {{1, 2, two}, pow2(65) + 1},
      {{-1, 0, nullptr}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.str());
    EXPECT_EQ(vexo::to_energy(c.rec), c.value);
  }
  // Decoding must not write through the caller's limbs.
  EXPECT_EQ(seven[0], 7u);  // read only
}

TEST(AbiBigintTest, RandomRoundTrips) {
  const unsigned seed = 20261213;
  SCOPED_TRACE(seed);
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 500; ++i) {
    energy_t v = 0;
    // Between 0 and 5 words give values of up to 320 bits, and 0 words gives zero.
    const int words = static_cast<int>(rng() % 6);
    for (int w = 0; w < words; ++w) v = (v << 64) | energy_t(rng());
    if (rng() & 1) v = -v;
    abi_bigint rec(v);
    if (rec.limb_count > 0) {
      EXPECT_NE(rec.limbs[rec.limb_count - 1], 0u);
    }
    EXPECT_EQ(vexo::to_energy(rec), v);
    std::free(rec.limbs);
  }
}

// write_out frees the limbs left in *out by an earlier write before storing new ones, and zero
// stores a null pointer.
TEST(AbiBigintTest, OutParameterFreesTheOldLimbs) {
  abi_bigint out;
  vexo::write_out(&out, pow2(130));
  vexo::write_out(&out, -pow2(70) + 3);  // old limbs freed, no leak
  EXPECT_EQ(vexo::to_energy(out), -pow2(70) + 3);
  vexo::write_out(&out, 0);
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.limb_count, 0u);
  EXPECT_EQ(out.limbs, nullptr);
  // A caller record with garbage sign and count but real limbs.
  out = abi_bigint(-9, 77, static_cast<uint64_t*>(std::malloc(8)));
  vexo::write_out(&out, 42);
  EXPECT_EQ(vexo::to_energy(out), 42);
  std::free(out.limbs);
}

TEST(AbiBigintTest, EnergyTypeArithmetic) {
  // Division truncates toward zero, as with built-in integers: −7 / 2 is −3 and −7 % 2 is −1.
  EXPECT_EQ(energy_t(-7) / 2, -3);
  EXPECT_EQ(energy_t(-7) % 2, -1);
  EXPECT_EQ(energy_t(0).str(), "0");
  EXPECT_EQ((-pow2(64)).str(), "-18446744073709551616");
}

}  // namespace
