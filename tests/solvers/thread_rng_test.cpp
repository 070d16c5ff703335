// The search threads' random numbers and clock: seed fix-ups, the taus88
// sequence after a fixed seed, rejection limits with injected raw values,
// per-thread counter values and the clock's start.
#include "vexo/thread_rng.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vexo/search_clock.hpp"

namespace {

TEST(ThreadRngTest, SeedFixups) {
  struct Case {
    uint32_t counter, device, s1, s2, s3;
  } cases[] = {
      {0, 1, 3, 9, 17},       {5, 5, 2, 8, 16},         {0, 7, 7, 15, 23},
      {0, 15, 15, 15, 31},    {16, 0, 16, 16, 16},      {1, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counter << " ^ " << c.device);
    const vexo::Taus88 g = vexo::Taus88::from_seed(c.counter, c.device);
    EXPECT_EQ(g.s1, c.s1);
    EXPECT_EQ(g.s2, c.s2);
    EXPECT_EQ(g.s3, c.s3);
  }
}

// The first outputs of taus88 from (3, 9, 17), worked out by hand from
// the three shift-register steps.
TEST(ThreadRngTest, SeededSequence) {
  vexo::Taus88 g = vexo::Taus88::from_seed(0, 1);
  // s1: ((3 & ~1) << 12) ^ (((3 << 13) ^ 3) >> 19) = 0x2000
  // s2: ((9 & ~7) << 4) ^ (((9 << 2) ^ 9) >> 25) = 0x80
  // s3: ((17 & ~15) << 17) ^ (((17 << 3) ^ 17) >> 11) = 0x200000
  EXPECT_EQ(g.next(), 0x2000u ^ 0x80u ^ 0x200000u);
  EXPECT_EQ(g.s1, 0x2000u);
  EXPECT_EQ(g.s2, 0x80u);
  EXPECT_EQ(g.s3, 0x200000u);

  // The thread generator seeded through the seam gives the same stream.
  vexo::seed_thread_rng_for_testing(0, 1);
  vexo::Taus88 ref = vexo::Taus88::from_seed(0, 1);
  for (int i = 0; i < 100; ++i) {
    const uint32_t n = 1 + static_cast<uint32_t>(i) * 977;
    uint32_t expected = vexo::detail::below_from_draws(n, [&] { return ref.next(); });
    ASSERT_EQ(vexo::random_below(n), expected) << i;
  }
}

TEST(ThreadRngTest, RejectionLimits) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> raw;  // drawn in order
    uint32_t result;
    size_t draws;
  } cases[] = {
      {1, {0xFFFFFFFF, 0xFFFFFFFE}, 0, 2},
      {2, {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD}, 1, 3},
      {3, {0xFFFFFFFF, 0xFFFFFFFE}, 0xFFFFFFFEu % 3, 2},
      {5, {0xFFFFFFFF, 7}, 2, 2},
      {0x80000001u, {0x80000001u, 0xFFFFFFFF, 0x80000000u}, 0x80000000u, 3},
      {0x80000001u, {5}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    size_t next = 0;
    const uint32_t got = vexo::detail::below_from_draws(c.n, [&] { return c.raw.at(next++); });
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(next, c.draws);
  }
}

TEST(ThreadRngTest, ThreadsTakeDistinctCounterValues) {
  uint32_t first = 0, second = 0;
  std::thread a([&] {
    EXPECT_EQ(vexo::random_below(1), 0u);
    first = vexo::detail::tls_rng.counter_value;
  });
  a.join();
  std::thread b([&] {
    for (int i = 0; i < 50; ++i) EXPECT_LT(vexo::random_below(7), 7u);
    second = vexo::detail::tls_rng.counter_value;
  });
  b.join();
  EXPECT_NE(first, second);
}

TEST(SearchClockTest, CountsFromFirstReading) {
  const double first = vexo::elapsed_seconds();
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, 1.0);
  EXPECT_GE(vexo::elapsed_seconds(), first);
  const auto [ns, seconds] = vexo::time();
  EXPECT_GE(ns, 0);
  EXPECT_DOUBLE_EQ(seconds, static_cast<double>(ns) / 1e9);
}

}  // namespace
