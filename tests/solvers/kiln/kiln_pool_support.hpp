// Helpers of the Kiln pool and target tests: result records built by hand,
// a search's thread settings, timer and state put in place for one test,
// and stdout captured around a block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "solvers/vexo_kiln/device_to_host_attr.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/result_view.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"

namespace vexo::kiln::testing {

template <class E>
struct Result {
  DeviceToHostAttr<E> record = DeviceToHostAttr<E>::empty();
  std::vector<uint64_t> words;

  Result(E energy, std::vector<uint64_t> w, uint32_t phase = 0, double time = 0.0, uint32_t popcount = 0,
         GAType kind = GAType::Random, uint64_t id = 0) : words(std::move(w)) {
    record.energy = energy;
    record.phase = phase;
    record.time = time;
    record.popcount = popcount;
    record.ga_type = kind;
    record.id = id;
  }
  ResultView<E> view() const { return ResultView<E>{record, words.data()}; }
};

// Sets the calling thread's settings for the test and restores the
// defaults afterwards.
template <class C, class E>
struct ThreadVarsScope {
  ThreadVarsScope(uint32_t top_capacity, uint32_t pool_capacity, uint32_t verbose = 0, uint32_t strategy = 2) {
    ThreadVars<C, E>& tv = ThreadVars<C, E>::instance();
    tv = ThreadVars<C, E>{};
    tv.top_capacity = top_capacity;
    tv.pool_capacity = pool_capacity;
    tv.verbose = verbose;
    tv.strategy = strategy;
  }
  ~ThreadVarsScope() { ThreadVars<C, E>::instance() = ThreadVars<C, E>{}; }
};

struct FixedTimer {
  std::shared_ptr<std::atomic<int64_t>> ns = std::make_shared<std::atomic<int64_t>>(0);
  HostTimer timer{0.0, 0, [ns = ns] { return ns->load(); }};
  void at(double seconds) { ns->store(static_cast<int64_t>(seconds * 1e9 + 0.5)); }
};

}  // namespace vexo::kiln::testing
