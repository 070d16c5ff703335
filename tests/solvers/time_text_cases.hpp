// Texts of the time parameters that the CPU searches read as seconds
// ("time_limit", "base_time"): those that are not finite numbers, which a
// search refuses by name, and finite ones, 0 and negative among them, which
// keep their meaning.
#pragma once

namespace vexo::testing_support {

struct TimeTextCase {
  const char* key;
  const char* value;
  bool refused;
};

inline constexpr TimeTextCase kTimeTextCases[] = {
    {"time_limit", "nan", true},  {"time_limit", "-NaN", true}, {"time_limit", "inf", true},
    {"time_limit", "-inf", true}, {"base_time", "nan", true},   {"base_time", "infinity", true},
    {"base_time", "-inf", true},  {"time_limit", "0", false},   {"time_limit", "-1", false},
    {"base_time", "0", false},    {"base_time", "-0.5", false}, {"time_limit", "1e308", false},
};

}  // namespace vexo::testing_support
