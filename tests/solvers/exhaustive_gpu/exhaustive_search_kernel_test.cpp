// The exhaustive search kernel's body on an emulated device against brute
// force: every block's minimum over exactly its chunk's assignments (or
// over the assignments of one slice of its threads' walks), words that
// reach it, and the device cell lowered to the minimum of its seed and all
// blocks, in every build's types and every kernel variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "emulated_search_device.hpp"

namespace vexo::testing_support {
namespace {

// A random model of n variables (its energies reaching an edge of E when
// near_limit), its tables, device-ready model, variable order and
// brute-force evaluator.
template <class C, class E>
struct KernelModel {
  KernelModel(std::mt19937_64& rng, uint32_t n, uint32_t degree_count, bool near_limit)
      : raw(near_limit ? limit_model<C, E>(rng, n, degree_count, 10, rng() % 2 == 0)
                       : random_model(rng, n, degree_count, 9, 12)),
        tables(raw), dm(tables.model("ExhaustiveSolver")), order(make_var_order(dm)), mm(raw) {}

  RawModel raw;
  Tables<C, E> tables;
  DeltaModel<C, E> dm;
  std::vector<uint32_t> order;
  MaskModel mm;
};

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
    const KernelModel<C, E> km(rng, c.n, c.degree_count, c.near_limit);
    const DeltaModel<C, E>& dm = km.dm;
    const std::vector<uint32_t>& order = km.order;
    const MaskModel& mm = km.mm;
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

// A launch over one slice of the walk: every thread of block b starts at
// the slice's first step, mid-walk, and walks to its last. The block's
// minimum is brute force over exactly those steps of all 64 threads (thread
// t's split bits at positions w ... f-1, the walk step's Gray code below
// them), and its words decode to a step of the slice.
TYPED_TEST(ExhaustiveSearchKernel, SlicesOfTheWalkAgainstBruteForce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  struct Case {
    const char* name;
    uint32_t n;
    uint32_t degree_count;
    uint32_t prefix_bits;
    uint32_t variant;
    bool shared;
    exhaustive_cuda::WalkSlice slice;
    bool near_limit;
  };
  const Case cases[] = {
      {"quadratic, calibration, a slice from the middle", 20, 2, 8, 3, false, {17, 40}, true},
      {"quartic, variant 1 with shared memory, the walk's last steps", 20, 4, 8, 1, true, {48, 63}, false},
      {"cubic, variant 2, a single step", 19, 3, 8, 2, false, {25, 25}, true},
      {"cubic, variant 0, the first slice", 21, 3, 9, 0, false, {0, 15}, false},
  };
  const uint64_t seed = 0x511ce5u;
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  const auto gray = [](uint64_t x) { return x ^ (x >> 1); };
  const uint32_t count = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelModel<C, E> km(rng, c.n, c.degree_count, c.near_limit);
    const DeltaModel<C, E>& dm = km.dm;
    const std::vector<uint32_t>& order = km.order;
    const MaskModel& mm = km.mm;
    const uint32_t f = c.n - c.prefix_bits;
    const uint32_t w = f - 6;  // 64 threads split the top six free positions
    const uint32_t start = (1u << c.prefix_bits) / 3;
    EmulatedSearchDevice<C, E> dev(dm, order, 8, c.degree_count > 2);
    dev.set_walk_slice(c.slice);
    const size_t shared = c.shared ? size_t{64} * c.n * sizeof(E) : 0;
    const auto r = dev.launch(f, start, count, c.variant, shared, IntTraits<E>::kMax);

    E lowest = IntTraits<E>::kMax;
    for (uint32_t b = 0; b < count; ++b) {
      SCOPED_TRACE("block " + std::to_string(b));
      E expected = IntTraits<E>::kMax;
      for (uint64_t t = 0; t < 64; ++t) {
        for (uint64_t step = c.slice.first; step <= c.slice.last; ++step) {
          const uint64_t a = chunk_assignment(order, f, start + b, gray(step) | (gray(t) << w));
          expected = std::min(expected, mm.energy_as<E>(a));
        }
      }
      lowest = std::min(lowest, expected);
      EXPECT_TRUE(r.block_best[b] == expected);
      const uint64_t a = r.block_words[size_t{b} * dev.words()];
      EXPECT_TRUE(in_chunk(order, f, start + b, a));
      EXPECT_TRUE(mm.energy_as<E>(a) == expected);
      uint64_t walk_gray = 0;
      for (uint32_t p = 0; p < w; ++p) walk_gray |= ((a >> order[p]) & 1) << p;
      uint64_t step = walk_gray;
      for (uint32_t shift = 1; shift < 64; shift *= 2) step ^= step >> shift;
      EXPECT_GE(step, c.slice.first);
      EXPECT_LE(step, c.slice.last);
    }
    EXPECT_TRUE(r.device_best == lowest);
  }
}

}  // namespace
}  // namespace vexo::testing_support
