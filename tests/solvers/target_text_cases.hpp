// "target_energy" texts as every cppint build reads them, driven through the
// core's wrappers: a decimal integer with an optional sign and surrounding
// white space gives its value (leading zeros are decimal, not octal), and
// any other text is refused with std::invalid_argument naming the solver
// and the key before anything is searched.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core_wrapper_fixture.hpp"

namespace vexo::wrapper_test {

struct TargetTextCase {
  const char* text;
  bool valid;
  int value;  // when valid
};

inline constexpr TargetTextCase kTargetTextCases[] = {
    {"-010", true, -10}, {"08", true, 8},    {" +12 ", true, 12}, {"\t-007\n", true, -7},
    {"", false, 0},      {"-", false, 0},    {"0x10", false, 0},  {"1e3", false, 0},
    {"abc", false, 0},   {"5x", false, 0},   {" ", false, 0},     {"+-1", false, 0},
    {"1 2", false, 0},
};

// Energies v + d at the all-zero start, v + d + 5 with one of x0 and x1
// set, and v + d - 101 with both, the optimum. A ballast b adds b x2, which
// leaves those energies the least ones and makes the model as wide as b.
inline Problem target_probe(int v, int d, const energy_t& ballast) {
  std::vector<Term> terms = {{5, {0}}, {5, {1}}, {-111, {0, 1}}};
  if (ballast != 0) terms.push_back({ballast, {2}});
  return Problem(ballast != 0 ? 3 : 2, v + d, terms);
}

// A model width and the "search_bits" pair of the path that takes it ("":
// the solver has no such pair).
struct TargetPath {
  const char* name;
  energy_t ballast;
  const char* bits;
};

// search(problem, params) -> Result, with params = extra + the target.
// Read as v, a target makes the search go on from a start of v + 1 to the
// optimum v - 100, the only energy at or below v. When start_is_tested (the
// search tests its all-zero start before it moves), a start of v already
// meets it and is returned as it is.
template <class Search>
void expect_decimal_targets(const std::string& solver, const std::vector<TargetPath>& paths, const Params& extra,
                            bool start_is_tested, Search&& search) {
  for (const TargetPath& path : paths) {
    for (const TargetTextCase& c : kTargetTextCases) {
      SCOPED_TRACE(std::string(path.name) + ", target '" + c.text + "'");
      Params params = extra;
      params.emplace_back("target_energy", c.text);
      if (!c.valid) {
        const Problem p = target_probe(0, 0, path.ballast);
        EXPECT_THAT([&] { search(p, params); },
                    ::testing::ThrowsMessage<std::invalid_argument>(::testing::StrEq(
                        solver + ": \"target_energy\" must be a decimal integer, not \"" + c.text + "\"")));
        continue;
      }
      const Problem beyond = target_probe(c.value, 1, path.ballast);
      const Result r = search(beyond, params);
      EXPECT_EQ(r.energy(), beyond.brute_force_min());
      EXPECT_EQ(r.energy(), c.value - 100);
      if (*path.bits != '\0') {
        EXPECT_EQ(r.info_value("search_bits"), path.bits);
      }
      if (start_is_tested) {
        const Problem at = target_probe(c.value, 0, path.ballast);
        EXPECT_EQ(search(at, params).energy(), c.value);
      }
    }
  }
}

}  // namespace vexo::wrapper_test
