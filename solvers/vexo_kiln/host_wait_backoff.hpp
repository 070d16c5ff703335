// host_wait_backoff: the host's polling wait for the kernel. It tests its
// condition, and while the condition is false sleeps 1, 2, 4, 8, then 10 ms
// between tests, so a quiet device costs little host time and a busy one is
// served within about a millisecond. The sleeper is injectable so that
// tests run without sleeping.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>

namespace vexo::kiln {

using BackoffSleeper = std::function<void(uint32_t micros)>;

// nanosleep, resumed with the remaining time when a signal interrupts it.
inline void sleep_micros(uint32_t micros) {
  timespec request{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  timespec remaining{};
  while (::nanosleep(&request, &remaining) == -1 && errno == EINTR) request = remaining;
}

inline constexpr uint32_t kBackoffFirstMicros = 1000;
inline constexpr uint32_t kBackoffLongestMicros = 10000;

template <class Ready>
void host_wait_backoff(Ready&& ready, const BackoffSleeper& sleep = sleep_micros) {
  uint32_t d = kBackoffFirstMicros;
  while (!ready()) {
    sleep(d);
    d = d * 2 < kBackoffLongestMicros ? d * 2 : kBackoffLongestMicros;
  }
}

}  // namespace vexo::kiln
