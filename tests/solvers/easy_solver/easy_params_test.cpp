// Reading of the easy solver's parameter texts: the target per build
// (unbounded, 128-bit, 64- and 32-bit rules), the locale-free number readers
// with std::stod / std::stoi's failures, and the "TTS = " line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <stdexcept>
#include <string>

#include "solvers/easy_solver_impl/easy_solver_impl.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/number_text.hpp"
#include "vexo/restart_scale.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;
using vexo::EnergyTraits;

// The unbounded build rejects any text that is not wholly a decimal integer, with a message naming
// the parameter. The fixed-width rules read a leading prefix and wrap, so each width is checked on
// its own.
TEST(EasyTargetTest, ReadsByBuild) {
  using Big = EnergyTraits<energy_t>;
  using I128 = EnergyTraits<__int128>;
  using I64 = EnergyTraits<int64_t>;
  using I32 = EnergyTraits<int32_t>;
  const std::string s = "EasySolver";
  // Thirty-one digits after the minus read back exactly as -(2^100), a value no fixed width holds.
  EXPECT_EQ(Big::parse_target(s, "-1267650600228229401496703205376"), -(energy_t(1) << 100));
  // Leading zeros are accepted and read as decimal, giving 31 and not an octal value.
  EXPECT_EQ(Big::parse_target(s, "0031"), 31);
  for (const char* text : {"0x1F", "-", "", "12abc"}) {
    EXPECT_THAT([&] { Big::parse_target(s, text); },
                ThrowsMessage<std::invalid_argument>(
                    HasSubstr("EasySolver: \"target_energy\" must be a decimal integer, not")));
  }

  // The 128-bit rule stops at the first non-digit, so "12abc" gives 12. Texts with no leading
  // digit, such as "0x1F", "-" and "abc", give 0 where the unbounded build throws.
  EXPECT_TRUE(I128::parse_target(s, "12abc") == 12);
  EXPECT_TRUE(I128::parse_target(s, "0x1F") == 0);
  EXPECT_TRUE(I128::parse_target(s, "-") == 0);
  EXPECT_TRUE(I128::parse_target(s, "abc") == 0);
  // The lowest __int128 value, -2^127, is read back exactly.
  EXPECT_TRUE(I128::parse_target(s, "-170141183460469231731687303715884105728") == (__int128)1 << 127);
  // 2^128 + 5 wraps to 5.
  EXPECT_TRUE(I128::parse_target(s, "340282366920938463463374607431768211461") == 5);

  EXPECT_EQ(I64::parse_target(s, "-9000000000"), -9000000000LL);
  // 4294967296 is 2^32, which the 32-bit rule wraps to 0.
  EXPECT_EQ(I32::parse_target(s, "4294967296"), 0);
  EXPECT_EQ(I32::parse_target(s, "-4"), -4);
  // A bad text under the 64-bit rule throws with std::stoll's message, not the unbounded build's.
  EXPECT_THAT([&] { I64::parse_target(s, "x"); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stoll")));
}

// Each text must give both the expected value and the same result or exception type as std::stod
// or std::stoi.
TEST(EasyNumberTextTest, ReadsLikeTheStandardConversions) {
  struct Case {
    const char* text;
    double value;
  } doubles[] = {{"0.3", 0.3}, {" +1.5", 1.5}, {"-2", -2.0}, {"1e-3", 0.001}, {"0x10", 16.0}, {"10.0s", 10.0},
                  {"0xg", 0.0},  {"0x .5", 0.0}, {"-0xz", -0.0}, {"0x.p1", 0.0}};
  // Prefix reads match std::stod: "10.0s" gives 10.0, "0xg" reads only the "0", and "-0xz" gives
  // negative zero.
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(vexo::parse_double(c.text), c.value);
    EXPECT_DOUBLE_EQ(vexo::parse_double(c.text), std::stod(c.text));
  }
  // Any text with no number at its start throws invalid_argument mentioning "stod".
  for (const char* bad : {"", "abc", "-", " ", "--1", "+-1", ".", "e5"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { vexo::parse_double(bad); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stod")));
    EXPECT_THROW(std::stod(bad), std::invalid_argument);
  }
  // 1e999 exceeds the double range, so it throws out_of_range and not infinity.
  EXPECT_THAT([] { vexo::parse_double("1e999"); }, ThrowsMessage<std::out_of_range>(HasSubstr("stod")));

  EXPECT_EQ(vexo::parse_int(" -7"), -7);
  EXPECT_EQ(vexo::parse_int("12abc"), 12);
  EXPECT_EQ(vexo::parse_int("2147483647"), INT_MAX);
  EXPECT_THAT([] { vexo::parse_int("x"); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stoi")));
  // One past INT_MAX is out_of_range, as with std::stoi.
  EXPECT_THAT([] { vexo::parse_int("2147483648"); }, ThrowsMessage<std::out_of_range>(HasSubstr("stoi")));
}

// Reading and printing must keep '.' as the decimal point, whatever the global C locale is set to.
TEST(EasyNumberTextTest, IgnoresTheGlobalLocale) {
  // Only C locales exist on some machines; any installed comma locale must
  // not change the reading either.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A locale that is not installed is skipped, so on a machine with only the C locale the loop
    // checks nothing.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(vexo::parse_double("0.3"), 0.3);
    EXPECT_EQ(vexo::tts_line(1.5, -12), "TTS = 1.500s Energy = -12\n");
  }
  // Puts back the C locale so that later tests in the process read numbers as before.
  std::setlocale(LC_ALL, "C");
}

// The time gets exactly three decimals and the energy is printed in full, including values beyond
// 64 bits.
TEST(EasyReportLineTest, PrintsPlainDecimal) {
  EXPECT_EQ(vexo::tts_line(1.5, -12), "TTS = 1.500s Energy = -12\n");
  EXPECT_EQ(vexo::tts_line(0.0, 0), "TTS = 0.000s Energy = 0\n");
  // 12.3456 rounds to 12.346.
  EXPECT_EQ(vexo::tts_line(12.3456, energy_t(1) << 100),
            "TTS = 12.346s Energy = 1267650600228229401496703205376\n");
  // -2^126 times 2 builds the lowest __int128 value, -2^127, which prints with all 39 digits.
  const __int128 min128 = -((__int128)1 << 126) * 2;
  EXPECT_EQ(vexo::tts_line(2.0, min128), "TTS = 2.000s Energy = -170141183460469231731687303715884105728\n");
}

// The sequence is built from groups 1, 2, 3 and so on, where group g holds 2^0 up to 2^(g-1).
// Group 64 therefore ends at index 1+2+...+64-1 = 2079.
TEST(RestartScaleTest, FollowsTheDoublingGroups) {
  const uint64_t first[] = {1, 1, 2, 1, 2, 4, 1, 2, 4, 8, 1, 2, 4, 8, 16};
  for (uint64_t k = 0; k < 15; ++k) EXPECT_EQ(vexo::restart_scale(k), first[k]) << k;
  // Group 64 ends at k = 2079 with 2^63; group 65 starts over at 1 and its
  // exponents from 64 on (k >= 2144) stay at 63.
  EXPECT_EQ(vexo::restart_scale(2078), uint64_t{1} << 62);
  EXPECT_EQ(vexo::restart_scale(2079), uint64_t{1} << 63);
  EXPECT_EQ(vexo::restart_scale(2080), 1u);
  EXPECT_EQ(vexo::restart_scale(2143), uint64_t{1} << 63);
  EXPECT_EQ(vexo::restart_scale(2144), uint64_t{1} << 63);
}

}  // namespace
