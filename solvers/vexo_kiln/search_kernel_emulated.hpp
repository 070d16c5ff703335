// The Kiln search kernel on emulated devices: the kernel body instantiated
// over EmuThread, with the steady clock as the device clock and a yield for
// a block that waits for targets, bound into a runtime kernel handle.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/emulated_grid.hpp"
#include "vexo/device/emulated_thread.hpp"

namespace vexo::kiln {

template <>
struct KernelPlatform<device::EmuThread> {
  static uint64_t now_ns(const device::EmuThread&) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  static void idle(device::EmuThread&) { std::this_thread::yield(); }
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
