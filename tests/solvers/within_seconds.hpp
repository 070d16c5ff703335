// within_seconds: runs a test body on a thread of its own and fails the
// test binary, instead of hanging it, when the body has not returned after
// a number of seconds far beyond what it needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace vexo::testing_support {

// `why` says what a body that does not return is stuck on.
template <class F>
void within_seconds(int seconds, const char* why, F f) {
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "did not finish: " << why;
    std::fflush(nullptr);
    std::_Exit(1);
  }
  done.get();
}

}  // namespace vexo::testing_support
