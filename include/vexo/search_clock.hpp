// The search clock: seconds since a process-wide start instant taken on the
// first reading. It runs on the steady clock, so a change of the system time
// can neither end a search early nor stretch its limit; reported times stay
// seconds since the start.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

namespace vexo {

namespace detail {

// Function-local statics: the start is set once, also under concurrent
// first calls, separately for each plug-in that includes this header.
inline std::chrono::steady_clock::time_point elapsed_seconds_start() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}
inline std::chrono::steady_clock::time_point kiln_time_start() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace detail

inline double elapsed_seconds() {
  const auto start = detail::elapsed_seconds_start();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<double>(ns.count()) / 1e9;
}

// The Kiln plug-in's reading of the same clock: (nanoseconds, seconds).
inline std::pair<int64_t, double> time() {
  const auto start = detail::kiln_time_start();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return {static_cast<int64_t>(ns.count()), static_cast<double>(ns.count()) / 1e9};
}

}  // namespace vexo
