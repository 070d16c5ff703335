// The Kiln search kernel on emulated devices: the kernel body instantiated
// over EmuThread, with the steady clock as the device clock and a yield for
// a block that waits for targets, bound into a runtime kernel handle. Tests
// may look at every block's kept gains through kept_gains_inspector.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/emulated_grid.hpp"
#include "vexo/device/emulated_thread.hpp"

namespace vexo::kiln {

// Called by each block's thread 0 when its kept state is complete: after the
// start of a target and after every flip, while no thread of the block
// writes it. Null: nothing is called. It runs on many blocks at once.
template <class C, class E>
inline std::atomic<void (*)(const KeptGains<C, E>&)> kept_gains_inspector{nullptr};

template <>
struct KernelPlatform<device::EmuThread> {
  static uint64_t now_ns(const device::EmuThread&) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  static void idle(device::EmuThread&) { std::this_thread::yield(); }
  template <class C, class E>
  static void inspect_gains(const device::EmuThread&, const KeptGains<C, E>& kept) {
    if (auto* inspector = kept_gains_inspector<C, E>.load(std::memory_order_acquire)) inspector(kept);
  }
};

template <class C, class E>
void emulated_search_kernel(device::EmuThread& thread, DeviceVars vars, BlockWorkSpace<C, E> ws) {
  search_kernel_body(thread, vars, ws);
}

template <class C, class E>
device::Kernel emulated_search_kernel_ref() {
  device::Kernel kernel = search_kernel_ref<C, E>();
  kernel.emulate = &device::emulated_entry<&emulated_search_kernel<C, E>>;
  return kernel;
}

}  // namespace vexo::kiln
