// Starting and joining the threads of one search pass. Every thread that
// was started is joined before the call returns, also when starting a later
// one fails: destroying a joinable std::thread would end the process.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vexo {

struct StdThreadStart {
  template <class Fn>
  std::thread operator()(Fn&& fn) const {
    return std::thread(std::forward<Fn>(fn));
  }
};

// std::thread, or a stand-in that a test sets to refuse starts.
struct ThreadStart {
  std::function<std::thread(std::function<void()>)> stand_in;

  template <class Fn>
  std::thread operator()(Fn&& fn) const {
    if (stand_in) return stand_in(std::function<void()>(std::forward<Fn>(fn)));
    return std::thread(std::forward<Fn>(fn));
  }
};

// A start the system refused says only "Resource temporarily unavailable";
// the same error code is raised again with a message naming the
// "thread_count" that asked for the threads. Other failures pass unchanged.
inline std::exception_ptr name_thread_count(std::exception_ptr e, uint64_t thread_count) {
  try {
    std::rethrow_exception(e);
  } catch (const std::system_error& err) {
    return std::make_exception_ptr(std::system_error(
        err.code(), "EasySolver: cannot start the search threads of \"thread_count\" " + std::to_string(thread_count)));
  } catch (...) {
    return e;
  }
}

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

}  // namespace vexo
