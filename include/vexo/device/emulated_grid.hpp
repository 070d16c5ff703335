// Runs a kernel body on the CPU as a device would: the grid's blocks go to
// `resident` teams of real threads (one team per block that the device
// keeps resident at once), each team taking the next block from a shared
// counter when its threads have all finished the last, so a grid larger than
// the resident blocks completes in waves. Threads of a block meet at the
// block's barrier; kernel bodies do not throw (device code cannot), and one
// that does ends the process.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexo/device/emulated_thread.hpp"
#include "vexo/device/runtime.hpp"

namespace vexo::device {

// body(EmuThread&) runs once per thread of every block.
template <class Body>
void emulate_grid(const LaunchShape& shape, unsigned resident, Body&& body) {
  if (shape.grid == 0 || shape.block == 0) return;
  const unsigned teams = std::max(1u, std::min(resident, shape.grid));
  std::atomic<unsigned> next_block{0};
  std::vector<std::unique_ptr<EmulatedBlockState>> states;
  for (unsigned t = 0; t < teams; ++t) states.push_back(std::make_unique<EmulatedBlockState>(shape.block, shape.shared_bytes));

  auto thread_main = [&](EmulatedBlockState& state, unsigned thread_index) {
    EmuThread self(state, thread_index, shape.block, shape.grid);
    for (;;) {
      if (thread_index == 0) state.block_index = next_block.fetch_add(1, std::memory_order_relaxed);
      state.barrier.arrive_and_wait();
      if (state.block_index >= shape.grid) {
        emulated_read_count().fetch_add(self.reads(), std::memory_order_relaxed);
        return;
      }
      try {
        body(self);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "emulated kernel threw: %s\n", e.what());
        std::abort();
      } catch (...) {
        std::fputs("emulated kernel threw\n", stderr);
        std::abort();
      }
      // Nobody may see the next block index before every thread is done.
      state.barrier.arrive_and_wait();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(size_t{teams} * shape.block);
  for (unsigned t = 0; t < teams; ++t) {
    for (unsigned i = 0; i < shape.block; ++i) threads.emplace_back(thread_main, std::ref(*states[t]), i);
  }
  for (std::thread& thread : threads) thread.join();
}

namespace detail {

template <class F>
struct EmulatedBody;
template <class... Args>
struct EmulatedBody<void (*)(EmuThread&, Args...)> {
  using Values = std::tuple<std::decay_t<Args>...>;
};

template <class Values, size_t... I>
Values unpack_arguments(void** args, std::index_sequence<I...>) {
  return Values(*static_cast<std::tuple_element_t<I, Values>*>(args[I])...);
}

}  // namespace detail

// The emulated entry of a kernel whose body is `Body`, a function
// void(EmuThread&, Args...): the launch's argument array is copied when the
// launch is made, as a device launch does, and every thread of the later run
// sees the same values. Use it as a Kernel's `emulate`.
template <auto Body>
EmulatedLaunch emulated_entry(void** args) {
  using Values = typename detail::EmulatedBody<decltype(Body)>::Values;
  Values values = detail::unpack_arguments<Values>(args, std::make_index_sequence<std::tuple_size_v<Values>>{});
  return [values = std::move(values)](const LaunchShape& shape, unsigned resident) {
    emulate_grid(shape, resident, [&](EmuThread& thread) {
      std::apply([&](const auto&... a) { Body(thread, a...); }, values);
    });
  };
}

}  // namespace vexo::device
