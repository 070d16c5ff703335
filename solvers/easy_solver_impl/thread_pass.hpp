// Starting and joining the threads of one search pass. Every thread that
// was started is joined before the call returns, also when starting a later
// one fails: destroying a joinable std::thread would end the process.
#pragma once

#include <cstdint>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace vexo::easy {

struct StdThreadStart {
  template <class Fn>
  std::thread operator()(Fn&& fn) const {
    return std::thread(std::forward<Fn>(fn));
  }
};

// Runs body(i) for i = 0 ... count-1, one thread each, then joins them in
// order. A failed start goes to on_error (which must make the running
// bodies return) and no further thread is started. The reservation fails
// with std::length_error "vector::reserve" for an impossible count, before
// any thread starts.
template <class Body, class OnError, class Start = StdThreadStart>
void run_thread_pass(uint64_t count, const Body& body, OnError&& on_error, Start&& start = Start{}) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  try {
    for (uint64_t i = 0; i < count; ++i) threads.push_back(start([&body, i] { body(i); }));
  } catch (...) {
    on_error(std::current_exception());
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace vexo::easy
