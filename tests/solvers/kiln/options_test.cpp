// GPU search options: each key's reader, the target readers of the three
// energy widths, the capacity interplay of the list keys, the unknown-key
// error, and the per-thread settings with their defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/params.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"

namespace {

using namespace vexo::kiln;
using vexo::KeyValue;

// Appends the terminator Params expects, then parses for 70 variables. pairs outlives the parse
// because it is a local of this helper.
template <class E>
Options<E> parsed(std::vector<KeyValue> pairs) {
  pairs.push_back({nullptr, nullptr});
  Params params(pairs.data());
  Options<E> options(70);
  options.parse_params(params);
  return options;
}

// size64 2 is ceil(70 / 64). The default target is the smallest int64_t, which no energy goes
// below.
TEST(Options, DefaultsWithoutParameters) {
  Params none;
  Options<int64_t> o(70);
  o.parse_params(none);
  EXPECT_EQ(o.var_count, 70u);
  EXPECT_EQ(o.size64, 2u);
  EXPECT_EQ(o.target_energy, INT64_MIN);
  EXPECT_EQ(o.top_sols_capacity, 10u);
  EXPECT_EQ(o.solpool_capacity, 100u);
  EXPECT_EQ(o.time_limit, 10.0f);
  EXPECT_EQ(o.topk, 0u);
  EXPECT_EQ(o.strategy, 2u);
  EXPECT_TRUE(o.cpu_enable);
  EXPECT_FALSE(o.enable_default_callback);
  EXPECT_EQ(o.phase_duration, 0.0);
  EXPECT_EQ(o.max_phases, 0u);
}

TEST(Options, EachKeyReadsItsValueWithoutFailing) {
  // The readers are lenient. "2x" reads 2, "abc" reads 0, "TRUE" reads off, "-1" wraps to
  // 0xFFFFFFFF and " 96" skips the space. The gpu key takes any value.
  const auto o = parsed<int64_t>({{"verbose", "2x"},
                                  {"time_limit", "abc"},
                                  {"cpu_enable", "TRUE"},
                                  {"enable_default_callback", "True"},
                                  {"block_count", "-1"},
                                  {"thread_count", " 96"},
                                  {"solpool_per_device", "3"},
                                  {"solpool_capacity", "7"},
                                  {"max_phases", "4"},
                                  {"strategy", "1"},
                                  {"cpu_thread_count", "6"},
                                  {"phase_duration", "0.25"},
                                  {"gpu", "whatever"}});
  EXPECT_EQ(o.verbose, 2u);
  EXPECT_EQ(o.time_limit, 0.0f);
  EXPECT_FALSE(o.cpu_enable);
  EXPECT_FALSE(o.enable_default_callback);
  EXPECT_EQ(o.block_count, 0xFFFFFFFFu);
  EXPECT_EQ(o.thread_count, 96u);
  EXPECT_EQ(o.solpool_per_device, 3u);
  EXPECT_EQ(o.solpool_capacity, 7u);
  EXPECT_EQ(o.max_phases, 4u);
  EXPECT_EQ(o.strategy, 1u);
  EXPECT_EQ(o.cpu_thread_count, 6u);
  EXPECT_EQ(o.phase_duration, 0.25);
}

// Only "1" and "true" turn a flag on; case matters, so "TRUE" is off.
TEST(Options, FlagsTakeExactlyOneAndTrue) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"true", true}, {"TRUE", false}, {"yes", false}, {"0", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto o = parsed<int32_t>({{"cpu_enable", c.value}, {"enable_default_callback", c.value}});
    EXPECT_EQ(o.cpu_enable, c.on);
    EXPECT_EQ(o.enable_default_callback, c.on);
  }
}

// The 128-bit reader gives 0 for a leading '+' or space, unlike the 64- and 32-bit readers.
// 4294967298 is 2^32 + 2, so 32 bits keep 2, and the low half of the smallest int64_t is 0.
TEST(Options, TargetEnergyReaderOfEachWidth) {
  struct Case {
    const char* text;
    __int128 e128;
    int64_t e64;
    int32_t e32;
  } cases[] = {
      {"-12", -12, -12, -12},
      {"12abc", 12, 12, 12},
      {"+5", 0, 5, 5},
      {" 5", 0, 5, 5},
      {"abc", 0, 0, 0},
      {"", 0, 0, 0},
      {"4294967298", 4294967298, 4294967298, 2},  // a 32-bit energy keeps the low half
      {"-9223372036854775808", -((__int128)1 << 63), INT64_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(parsed<__int128>({{"target_energy", c.text}}).target_energy == c.e128);
    EXPECT_EQ(parsed<int64_t>({{"target_energy", c.text}}).target_energy, c.e64);
    EXPECT_EQ(parsed<int32_t>({{"target_energy", c.text}}).target_energy, c.e32);
  }
  // The digits of 2^128 + 3 wrap to 3; of -(2^127) to the smallest value.
  EXPECT_TRUE(parsed<__int128>({{"target_energy", "340282366920938463463374607431768211459"}}).target_energy == 3);
  // Exactly -(2^127) parses to the smallest 128-bit value without wrapping.
  const __int128 min128 = parsed<__int128>({{"target_energy", "-170141183460469231731687303715884105728"}}).target_energy;
  EXPECT_TRUE(min128 == vexo::IntTraits<__int128>::kMin);
}

// topk_sols sets mode 0 and raises the capacity to topk when that is larger, capped at 0xFFFFFFFF.
// best_energy_sols sets mode 1 and capacity 10000, overriding an earlier top_sols_capacity but not
// a later one. A count of 0 means kAll.
TEST(Options, ListKeysAndTopCapacity) {
  struct Case {
    const char* name;
    std::vector<KeyValue> pairs;
    uint64_t topk;
    uint32_t mode;
    uint32_t capacity;
  } cases[] = {
      {"topk 100 raises the capacity", {{"topk_sols", "100"}}, 100, 0, 100},
      {"topk 5 keeps it", {{"topk_sols", "5"}}, 5, 0, 10},
      {"topk 0 is every element", {{"topk_sols", "0"}}, Options<int64_t>::kAll, 0, 10},
      {"huge topk caps the capacity", {{"topk_sols", "99999999999"}}, 99999999999ull, 0, 0xFFFFFFFFu},
      {"best energy after capacity", {{"top_sols_capacity", "50"}, {"best_energy_sols", "5"}}, 5, 1, 10000},
      {"capacity after best energy", {{"best_energy_sols", "5"}, {"top_sols_capacity", "50"}}, 5, 1, 50},
      {"best energy 0 is every element", {{"best_energy_sols", "0"}}, Options<int64_t>::kAll, 1, 10000},
      {"the later key decides the mode", {{"best_energy_sols", "3"}, {"topk_sols", "2"}}, 2, 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto o = parsed<int64_t>(c.pairs);
    EXPECT_EQ(o.topk, c.topk);
    EXPECT_EQ(o.best_energy_mode, c.mode);
    EXPECT_EQ(o.top_sols_capacity, c.capacity);
  }
}

// Keys are matched exactly, so "Time_limit" is unknown. verbose before it is applied; strategy
// after it is never read and keeps its default 2.
TEST(Options, UnknownKeyFailsAfterTheEarlierPairsApplied) {
  std::vector<KeyValue> pairs = {{"verbose", "3"}, {"Time_limit", "5"}, {"strategy", "0"}, {nullptr, nullptr}};
  Params params(pairs.data());
  Options<int64_t> o(4);
  EXPECT_THAT([&] { o.parse_params(params); },
              ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("Unknown parameter: Time_limit=5")));
  EXPECT_EQ(o.verbose, 3u);
  EXPECT_EQ(o.strategy, 2u);
}

// A time that is not a finite number would never end the search (the
// kernel's limit and the phase clock compare with it), so it is refused by
// name; also one that overflows the 32-bit time limit, and a text beyond the
// double range, as the CPU search refuses it (one too small for a double
// would read as 0, no limit). A positive time limit stays positive as a
// float: one that would narrow to 0 (no limit) or to a denormal keeps the
// smallest normal float. Any other text reads as before, 0, negative times
// and text without digits included.
TEST(Options, TimeTextsAreRefusedByNameOrKeptAsLimits) {
  // The smallest normal float. 1e39 fits a double but not a float, so it is refused as not finite,
  // while 1e400 and 1e-400 leave the double range and are out of range.
  constexpr float kSmallest = std::numeric_limits<float>::min();
  enum Outcome { kRead, kNotFinite, kOutOfRange };
  struct Case {
    const char* key;
    const char* value;
    Outcome outcome;
    double read;  // the value kept when read
  } cases[] = {
      {"time_limit", "nan", kNotFinite, 0},        {"time_limit", "-nan", kNotFinite, 0},
      {"time_limit", "inf", kNotFinite, 0},        {"time_limit", "-Infinity", kNotFinite, 0},
      {"time_limit", "1e39", kNotFinite, 0},       {"time_limit", "1e400", kOutOfRange, 0},
      {"time_limit", "-1e400", kOutOfRange, 0},    {"time_limit", "1e-400", kOutOfRange, 0},
      {"phase_duration", "nan", kNotFinite, 0},    {"phase_duration", "inf", kNotFinite, 0},
      {"phase_duration", "-inf", kNotFinite, 0},   {"phase_duration", "1e400", kOutOfRange, 0},
      {"phase_duration", "1e-400", kOutOfRange, 0}, {"time_limit", "0", kRead, 0},
      {"time_limit", "abc", kRead, 0},             {"time_limit", "3e38", kRead, 3e38f},
      {"time_limit", "-2", kRead, -2},             {"time_limit", "1e-7", kRead, 1e-7f},
      {"time_limit", "1e-50", kRead, kSmallest},   {"time_limit", "1e-40", kRead, kSmallest},
      {"time_limit", "1e-310", kRead, kSmallest},  {"time_limit", "-1e-50", kRead, 0},
      {"phase_duration", "0", kRead, 0},           {"phase_duration", "1e300", kRead, 1e300},
      {"phase_duration", "1e-310", kRead, 1e-310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    std::vector<KeyValue> pairs = {{c.key, c.value}, {nullptr, nullptr}};
    Params params(pairs.data());
    Options<int64_t> o(4);
    // Both refusals name the key in quotes after this prefix.
    const std::string name = "KilnSolver: \"" + std::string(c.key) + "\" ";
    if (c.outcome == kNotFinite) {
      EXPECT_THAT([&] { o.parse_params(params); },
                  ::testing::ThrowsMessage<std::invalid_argument>(::testing::StrEq(
                      name + "must be a finite number of seconds, not \"" + c.value + "\"")));
    } else if (c.outcome == kOutOfRange) {
      EXPECT_THAT([&] { o.parse_params(params); }, ::testing::ThrowsMessage<std::invalid_argument>(::testing::StrEq(
                                                      name + "is out of range: \"" + c.value + "\"")));
    } else {
      o.parse_params(params);
      // time_limit is a float, widened to double so each case compares against one double; -1e-50
      // is not positive and keeps 0.
      EXPECT_EQ(std::string(c.key) == "time_limit" ? double{o.time_limit} : o.phase_duration, c.read);
    }
  }
}

// A null value reads as empty text: verbose 0, time 0 and the flag off. An unknown key with a null
// value shows nothing after '='.
TEST(Options, NullValueReadsAsEmptyText) {
  const auto o = parsed<int64_t>({{"verbose", nullptr}, {"time_limit", nullptr}, {"cpu_enable", nullptr}});
  EXPECT_EQ(o.verbose, 0u);
  EXPECT_EQ(o.time_limit, 0.0f);
  EXPECT_FALSE(o.cpu_enable);
  std::vector<KeyValue> bad = {{"oops", nullptr}, {nullptr, nullptr}};
  Params params(bad.data());
  Options<int64_t> o2(4);
  EXPECT_THAT([&] { o2.parse_params(params); },
              ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("Unknown parameter: oops=")));
}

// pairs() returns the caller's array until the first add. That add copies the caller's pairs into
// own storage, clears external() and stores a null value as "". The 5 entries are 4 pairs plus the
// terminator.
TEST(Params, AddCopiesTheLentPairsOnceAndKeepsThemFirst) {
  std::vector<KeyValue> caller = {{"a", "1"}, {"b", "2"}, {nullptr, nullptr}};
  Params params(caller.data());
  EXPECT_EQ(params.pairs(), caller.data());
  params.add("x", "3");
  EXPECT_EQ(params.external(), nullptr);
  params.add("y", nullptr);
  const auto& own = params.own();
  ASSERT_EQ(own.size(), 5u);
  const char* keys[] = {"a", "b", "x", "y"};
  const char* values[] = {"1", "2", "3", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(own[i].key, keys[i]);
    EXPECT_STREQ(own[i].value, values[i]);
    // For the caller's two pairs, different pointers prove the texts were copied.
    EXPECT_NE(own[i].key, i < 2 ? caller[i].key : nullptr);  // copies, not the caller's texts
  }
  EXPECT_EQ(own[4].key, nullptr);
  EXPECT_EQ(own[4].value, nullptr);
  EXPECT_EQ(params.pairs(), own.data());
}

// The added pair comes after the caller's, and the later pair wins when parsed.
TEST(Params, AnAddedPairOverridesTheCallersPair) {
  std::vector<KeyValue> caller = {{"verbose", "1"}, {nullptr, nullptr}};
  Params params(caller.data());
  params.add("verbose", "4");
  Options<int64_t> o(1);
  o.parse_params(params);
  EXPECT_EQ(o.verbose, 4u);
}

// This thread never called fill, so it sees the defaults: no device, the smallest target and no
// pools.
TEST(ThreadVars, DefaultsOnAThreadThatNeverFilledThem) {
  const auto& tv = ThreadVars<int32_t, int64_t>::instance();
  EXPECT_EQ(tv.device, 0xFFFFFFFFu);
  EXPECT_EQ(tv.target_energy, INT64_MIN);
  EXPECT_EQ(tv.top_capacity, 10u);
  EXPECT_EQ(tv.pool_capacity, 100u);
  EXPECT_EQ(tv.strategy, 2u);
  EXPECT_EQ(tv.top_pool, nullptr);
  EXPECT_EQ(tv.pools, nullptr);
}

// slots_per_pool is 192 divided by the pools per device, for example 3 pools of 64. first_pool is
// the device index times the pools per device.
TEST(ThreadVars, SettingsOfTheLastDeviceForEachDeviceCount) {
  // 1536 threads per multiprocessor, 2 multiprocessors, n = 3: T = 64, B = 48.
  struct Case {
    uint32_t devices;
    uint32_t pools;
    uint32_t slots;
  } cases[] = {{1, 8, 24}, {2, 4, 48}, {3, 3, 64}, {7, 2, 96}, {8, 1, 192}, {16, 1, 192}};
  Options<int64_t> options(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    const uint32_t pd = GlobalVars<int32_t, int64_t>::pools_per_device_for(0, c.devices);
    ASSERT_EQ(pd, c.pools);
    ThreadVars<int32_t, int64_t> tv;
    // The 1536 and 2 are the per-multiprocessor thread count and multiprocessor count of the
    // comment above.
    tv.fill(options, c.devices, c.devices - 1, pd, 1536, 2, nullptr, nullptr);
    EXPECT_EQ(tv.threads_per_block, 64u);
    EXPECT_EQ(tv.blocks, 48u);
    EXPECT_EQ(tv.total_pools, c.devices * c.pools);
    EXPECT_EQ(tv.first_pool, (c.devices - 1) * c.pools);
    EXPECT_EQ(tv.slots_per_pool, c.slots);
    EXPECT_EQ(tv.slots_total, 192u);
  }
}

// In each default case threads times blocks is 1536 * 2 = 3072, for example 128 * 24 and 512 * 6,
// so blocks follow from threads. Explicit values are used as given.
TEST(ThreadVars, LaunchShapeFromOptionsAndVariableCount) {
  struct Case {
    uint32_t n;
    const char* threads;
    const char* blocks;
    uint32_t t;
    uint32_t b;
  } cases[] = {
      {3, "0", "0", 64, 48}, {65, "0", "0", 128, 24}, {5000, "0", "0", 512, 6},
      {0, "0", "0", 0, 0},  // no variable: no threads, and no division by them
      {70, "32", "5", 32, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<KeyValue> pairs = {{"thread_count", c.threads}, {"block_count", c.blocks}, {nullptr, nullptr}};
    Params params(pairs.data());
    Options<int64_t> options(c.n);
    options.parse_params(params);
    ThreadVars<int32_t, int64_t> tv;
    tv.fill(options, 1, 0, 8, 1536, 2, nullptr, nullptr);
    EXPECT_EQ(tv.threads_per_block, c.t);
    EXPECT_EQ(tv.blocks, c.b);
  }
}

// block_count "-1" reads as 0xFFFFFFFF, and fill refuses that launch shape with out_of_range.
TEST(ThreadVars, RingSizesThatLeaveThirtyTwoBitsAreRefused) {
  std::vector<KeyValue> pairs = {{"block_count", "-1"}, {nullptr, nullptr}};
  Params params(pairs.data());
  Options<int64_t> options(3);
  options.parse_params(params);
  ThreadVars<int32_t, int64_t> tv;
  EXPECT_THROW(tv.fill(options, 1, 0, 1, 1536, 2, nullptr, nullptr), std::out_of_range);
}

}  // namespace
