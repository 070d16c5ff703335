// GpuChunkRun: what the GPU-driver thread of a best-only search gets. The
// devices and the CPU threads take chunks from one counter: chunk c of the
// 2^e fixes position n-e+i of the variable order to bit i of c's Gray code.
// Improvements go back through the hand-over hook, and both sides keep the
// shared best cell; the devices count the chunks they take. GpuDriver is
// how a solver with a GPU context supplies the prefix-bit count and the
// driver body.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"

namespace vexo::exhaustive {

template <class E>
using GpuResultHook = void (*)(E energy, const uint64_t* words, uint32_t word_count, void* data);

template <class E>
struct GpuChunkRun {
  uint32_t chunks = 0;
  uint32_t prefix_bits = 0;
  std::atomic<uint32_t>* counter = nullptr;
  SharedBestCell<E>* best_cell = nullptr;
  GpuResultHook<E> hook = nullptr;
  void* hook_data = nullptr;
  bool verbose = false;
  // E's smallest value when no target is set.
  E target{};
  // Where the devices count the chunks they take; null: not counted.
  std::atomic<uint32_t>* device_chunks = nullptr;
  // The search's stop flag (a target reached, a thread failed), which the
  // devices test between launches; null: none.
  const std::atomic<bool>* stop = nullptr;
};

template <class E>
struct GpuDriver {
  // The prefix bits e for n variables and D degrees (before clamping).
  std::function<uint32_t(uint32_t n, uint32_t degree_count)> prefix_bits;
  // The driver thread's body; returns when every device has stopped.
  std::function<void(GpuChunkRun<E>&)> run;

  explicit operator bool() const { return prefix_bits && run; }
};

}  // namespace vexo::exhaustive
