// The exhaustive search kernel's body on an emulated device against brute
// force: every block's minimum over exactly its chunk's assignments, words
// that reach it, and the device cell lowered to the minimum of its seed and
// all blocks, in every build's types and every kernel variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "emulated_search_device.hpp"

namespace vexo::testing_support {
namespace {

template <class V>
class ExhaustiveSearchKernel : public ::testing::Test {};
TYPED_TEST_SUITE(ExhaustiveSearchKernel, FixedVariants, VariantNames);

TYPED_TEST(ExhaustiveSearchKernel, BlocksAgainstBruteForce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  enum Seed { kLargest, kBelowAll };
  enum Start { kFirst, kMiddle, kLast };
  struct Case {
    const char* name;
    uint32_t n;
    uint32_t degree_count;
    uint32_t prefix_bits;
    uint32_t variant;
    bool shared;
    Start start;
    uint32_t count;
    Seed seed;
    bool near_limit;  // energies reach the edge of E
  };
  const Case cases[] = {
      {"quadratic, calibration without shared memory, chunk 0 first", 17, 2, 8, 3, false, kFirst, 5, kLargest, true},
      {"cubic, calibration with shared memory", 18, 3, 9, 3, true, kMiddle, 6, kLargest, false},
      {"quartic, variant 1 without shared memory", 19, 4, 8, 1, false, kMiddle, 3, kLargest, true},
      {"quartic, variant 1 with shared memory", 20, 4, 10, 1, true, kMiddle, 3, kLargest, false},
      {"linear only, variant 0", 21, 1, 8, 0, false, kMiddle, 2, kLargest, false},
      {"one block at the last chunk, variant 2", 22, 4, 12, 2, false, kLast, 1, kLargest, false},
      {"nothing beats the seed", 17, 3, 8, 3, true, kMiddle, 4, kBelowAll, true},
  };
  const uint64_t seed = 0x5eed17u;
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawModel raw = c.near_limit ? limit_model<C, E>(rng, c.n, c.degree_count, 10, rng() % 2 == 0)
                                      : random_model(rng, c.n, c.degree_count, 9, 12);
    const Tables<C, E> tables(raw);
    const DeltaModel<C, E> dm = tables.model("ExhaustiveSolver");
    const std::vector<uint32_t> order = make_var_order(dm);
    const MaskModel mm(raw);
    const uint32_t f = c.n - c.prefix_bits;
    const uint32_t chunks = 1u << c.prefix_bits;
    const uint32_t start = c.start == kFirst ? 0 : c.start == kLast ? chunks - c.count : chunks / 3 + 1;
    const bool with_values = c.degree_count > 2;
    EmulatedSearchDevice<C, E> dev(dm, order, 8, with_values);
    const size_t shared = c.shared ? size_t{64} * c.n * sizeof(E) : 0;

    std::vector<E> expected(c.count);
    for (uint32_t b = 0; b < c.count; ++b) expected[b] = chunk_minimum<E>(mm, order, f, start + b);
    const E lowest = *std::min_element(expected.begin(), expected.end());
    const E seed_energy = c.seed == kLargest ? IntTraits<E>::kMax : IntTraits<E>::kMin;
    const auto r = dev.launch(f, start, c.count, c.variant, shared, seed_energy);

    for (uint32_t b = 0; b < c.count; ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      EXPECT_TRUE(r.block_best[b] == expected[b]);
      const uint64_t a = r.block_words[size_t{b} * dev.words()];
      EXPECT_EQ(a >> c.n, 0u) << "bits from n upward";
      EXPECT_TRUE(in_chunk(order, f, start + b, a));
      EXPECT_TRUE(mm.energy_as<E>(a) == expected[b]);
    }
    EXPECT_TRUE(r.device_best == (c.seed == kLargest ? std::min(seed_energy, lowest) : seed_energy));
    EXPECT_EQ(r.block_values.size(), with_values ? c.count : 0u);
  }
}

}  // namespace
}  // namespace vexo::testing_support
