// HostTimer, the phase clock of one GPU search: phase number, phase length,
// the half-phase flag and the search's stop flag, shared by every thread of
// the search through a thread-local handle. A call to phase() ends at most
// one phase, and the next phase starts at the moment of that call; without
// a fixed phase duration the lengths follow the restart schedule in seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "vexo/restart_scale.hpp"

namespace vexo::kiln {

class HostTimer {
 public:
  // Nanoseconds on a steady clock; tests inject their own.
  using Clock = std::function<int64_t()>;

  static int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  struct Impl {
    Impl(double phase_duration, uint32_t max_phases, Clock clock)
        : clock(std::move(clock)), start(this->clock()), length(phase_duration > 0 ? phase_duration : 1.0),
          phase_duration(phase_duration), max_phases(max_phases) {}

    double seconds() const { return static_cast<double>(clock() - start) / 1e9; }

    const Clock clock;
    const int64_t start;
    std::atomic<uint32_t> phase{0};
    uint32_t k = 0;  // restart-schedule index of the current phase
    double length;
    double phase_start = 0.0;
    bool half = false;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    const double phase_duration;  // 0: the restart schedule
    const uint32_t max_phases;    // 0: no limit
  };

  HostTimer() = default;
  HostTimer(double phase_duration, uint32_t max_phases, Clock clock = &steady_now_ns)
      : impl_(std::make_shared<Impl>(phase_duration, max_phases, std::move(clock))) {}

  // The calling thread's handle; empty on a thread outside any search.
  static HostTimer& instance() {
    static thread_local HostTimer slot;
    return slot;
  }

  explicit operator bool() const { return impl_ != nullptr; }

  // Advances the schedule when the current phase is over and returns the
  // phase number. The half test comes first, so a call that ends the phase
  // leaves half false.
  uint32_t phase() {
    Impl& t = impl();
    std::lock_guard<std::mutex> lock(t.mutex);
    const double now = t.seconds();
    if (!t.half && now >= t.phase_start + 0.5 * t.length) t.half = true;
    if (now >= t.phase_start + t.length) {
      if (t.phase_duration > 0) {
        t.phase_start = t.seconds();
        const uint32_t next = t.phase.load(std::memory_order_relaxed) + 1;
        t.phase.store(next, std::memory_order_relaxed);
        if (t.max_phases != 0 && next >= t.max_phases) t.stop.store(true);
      } else {
        ++t.k;
        t.length = static_cast<double>(vexo::restart_scale(t.k));
        t.phase_start = t.seconds();
        t.phase.store(t.phase.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      }
      t.half = false;
    }
    return t.phase.load(std::memory_order_relaxed);
  }

  double seconds() const { return impl().seconds(); }
  bool stopped() const { return impl().stop.load(); }
  void request_stop() { impl().stop.store(true); }

  bool half() const {
    Impl& t = impl();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.half;
  }
  // (phase start, length) of the current phase, read together.
  std::pair<double, double> phase_window() const {
    Impl& t = impl();
    std::lock_guard<std::mutex> lock(t.mutex);
    return {t.phase_start, t.length};
  }

 private:
  Impl& impl() const {
    if (!impl_) throw std::logic_error("HostTimer: the calling thread belongs to no search");
    return *impl_;
  }

  std::shared_ptr<Impl> impl_;
};

// Puts a search's timer into the calling thread's slot for the life of the
// scope and empties the slot at the end.
class HostTimerScope {
 public:
  explicit HostTimerScope(HostTimer timer) {
    HostTimer::instance() = HostTimer();
    HostTimer::instance() = std::move(timer);
  }
  ~HostTimerScope() { HostTimer::instance() = HostTimer(); }
  HostTimerScope(const HostTimerScope&) = delete;
  HostTimerScope& operator=(const HostTimerScope&) = delete;
};

}  // namespace vexo::kiln
