// Starting and joining a pass's threads: a thread that cannot be started in
// the middle of a pass stops the ones already running, all of them are
// joined, and the failure reaches the caller instead of ending the process.
#include "vexo/thread_pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::run_thread_pass;

TEST(ThreadPassTest, FailedStartStopsAndJoinsTheStartedThreads) {
  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  std::exception_ptr failure;
  int starts = 0;
  // The third start fails, as std::thread does when the system refuses.
  const auto start = [&](auto&& fn) {
    if (++starts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::forward<decltype(fn)>(fn));
  };
  const auto body = [&](uint64_t) {
    while (!stop.load()) std::this_thread::yield();
    ++finished;
  };
  run_thread_pass(
      8, body,
      [&](std::exception_ptr e) {
        failure = e;
        stop = true;
      },
      start);
  EXPECT_EQ(finished.load(), 2);  // both started threads ran to their end and were joined
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), std::system_error);
}

TEST(ThreadPassTest, RunsEveryIndexOnce) {
  std::atomic<uint64_t> sum{0};
  int errors = 0;
  run_thread_pass(
      16, [&](uint64_t i) { sum += i + 1; }, [&](std::exception_ptr) { ++errors; });
  EXPECT_EQ(sum.load(), 136u);
  EXPECT_EQ(errors, 0);
  run_thread_pass(0, [&](uint64_t) { ++errors; }, [&](std::exception_ptr) { ++errors; });
  EXPECT_EQ(errors, 0);
}

TEST(ThreadPassTest, ImpossibleCountFailsBeforeAnyStart) {
  int runs = 0;
  EXPECT_THAT([&] { run_thread_pass(~uint64_t{0}, [&](uint64_t) { ++runs; }, [](std::exception_ptr) {}); },
              ThrowsMessage<std::length_error>(HasSubstr("vector::reserve")));
  EXPECT_EQ(runs, 0);
}

}  // namespace
