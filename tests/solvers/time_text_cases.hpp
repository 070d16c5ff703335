// Texts of the time parameters that the CPU searches read as seconds
// ("time_limit", "base_time"): those that are not finite numbers, which a
// search refuses by name, and finite ones, 0 and negative among them, which
// keep their meaning, except that the Kiln CPU search refuses a negative
// base_time by name (its passes would all end before they start).
#pragma once

namespace vexo::testing_support {

struct TimeTextCase {
  const char* key;
  const char* value;
  bool refused;       // by every CPU search
  bool kiln_refused;  // by the Kiln CPU search
};

inline constexpr TimeTextCase kTimeTextCases[] = {
    {"time_limit", "nan", true, true},      {"time_limit", "-NaN", true, true},
    {"time_limit", "inf", true, true},      {"time_limit", "-inf", true, true},
    {"base_time", "nan", true, true},       {"base_time", "infinity", true, true},
    {"base_time", "-inf", true, true},      {"time_limit", "0", false, false},
    {"time_limit", "-1", false, false},     {"base_time", "0", false, false},
    {"base_time", "-0.5", false, true},     {"base_time", "-1", false, true},
    {"time_limit", "1e308", false, false},
};

}  // namespace vexo::testing_support
