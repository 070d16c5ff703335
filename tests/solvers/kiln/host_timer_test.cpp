// The phase timer on an injected clock: phases, half flags and the stop
// flag for a sequence of call times, one phase per call however late it
// comes, and eight threads crossing one phase end together.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "solvers/vexo_kiln/host_timer.hpp"

namespace {

using vexo::kiln::HostTimer;
using vexo::kiln::HostTimerScope;

struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ns = std::make_shared<std::atomic<int64_t>>(0);
  HostTimer::Clock clock() const {
    return [ns = ns] { return ns->load(); };
  }
  void at(double seconds) const { ns->store(static_cast<int64_t>(seconds * 1e9 + 0.5)); }
};

struct Call {
  double at;
  uint32_t phase;
  bool half;
  bool stop;
};

void run_calls(HostTimer& timer, const FakeClock& clock, const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    SCOPED_TRACE(::testing::Message() << "call at " << c.at << " s");
    clock.at(c.at);
    EXPECT_EQ(timer.phase(), c.phase);
    EXPECT_EQ(timer.half(), c.half);
    EXPECT_EQ(timer.stopped(), c.stop);
  }
}

TEST(HostTimer, PhasesFollowTheCallTimes) {
  struct Case {
    const char* name;
    double duration;
    uint32_t max_phases;
    std::vector<Call> calls;
  } cases[] = {
      // Restart schedule: 1 s, 1 s, 2 s, 1 s, 2 s, each from the call that
      // began it.
      {"schedule",
       0.0,
       0,
       {{0.4, 0, false, false},
        {0.5, 0, true, false},
        {1.0, 1, false, false},
        {1.9, 1, true, false},
        {2.0, 2, false, false},
        {3.0, 2, true, false},
        {4.0, 3, false, false},
        {4.5, 3, true, false},
        {5.0, 4, false, false},
        {6.0, 4, true, false},
        {7.0, 5, false, false}}},
      // The call that ends phase 2 enters phase 3 and stops the search.
      {"duration and limit",
       0.5,
       3,
       {{0.25, 0, true, false}, {0.5, 1, false, false}, {1.0, 2, false, false}, {1.5, 3, false, true},
        {2.0, 4, false, true}}},
      {"limit without duration",
       0.0,
       3,
       {{1.0, 1, false, false}, {2.0, 2, false, false}, {4.0, 3, false, false}, {5.0, 4, false, false}}},
      // One call past the middle and the end: half is set, then cleared.
      {"half and end in one call", 0.0, 0, {{1.0, 1, false, false}}},
      // Long after the last call: one phase, starting at this call.
      {"late call", 0.0, 0, {{100.0, 1, false, false}, {100.6, 1, true, false}, {101.0, 2, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    HostTimer timer(c.duration, c.max_phases, clock.clock());
    run_calls(timer, clock, c.calls);
  }
}

TEST(HostTimer, NewPhaseStartsAtTheCallNotAtTheScheduledEnd) {
  FakeClock clock;
  HostTimer timer(0.0, 0, clock.clock());
  clock.at(100.0);
  ASSERT_EQ(timer.phase(), 1u);
  EXPECT_EQ(timer.phase_window(), (std::pair<double, double>{100.0, 1.0}));
  clock.at(101.0);
  ASSERT_EQ(timer.phase(), 2u);
  EXPECT_EQ(timer.phase_window(), (std::pair<double, double>{101.0, 2.0}));
}

TEST(HostTimer, StopFlagStaysSetAndThreadSlotIsScoped) {
  FakeClock clock;
  HostTimer timer(0.0, 0, clock.clock());
  EXPECT_FALSE(HostTimer::instance());
  {
    HostTimerScope scope(timer);
    HostTimer::instance().request_stop();
    EXPECT_TRUE(timer.stopped());
    clock.at(3.0);
    HostTimer::instance().phase();
    EXPECT_TRUE(timer.stopped());
  }
  EXPECT_FALSE(HostTimer::instance());
  EXPECT_THROW(HostTimer::instance().phase(), std::logic_error);
}

TEST(HostTimer, EightThreadsCrossingOnePhaseEndAdvanceItOnce) {
  FakeClock clock;
  HostTimer timer(0.0, 0, clock.clock());
  clock.at(1.0);
  std::latch start(8);
  std::vector<uint32_t> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      HostTimerScope scope(timer);
      start.arrive_and_wait();
      seen[i] = HostTimer::instance().phase();
      HostTimer::instance().half();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(seen, std::vector<uint32_t>(8, 1));
  EXPECT_EQ(timer.phase(), 1u);
}

}  // namespace
