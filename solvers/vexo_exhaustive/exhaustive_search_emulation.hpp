// The exhaustive search kernel for emulated devices: the same handle as the
// build's kernel, with the CPU emulation of its body attached, so drivers
// run end to end on vexo::device::EmulatedRuntime.
#pragma once

#include "solvers/vexo_exhaustive/exhaustive_search_body.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/device/emulated_grid.hpp"

namespace vexo::exhaustive_cuda {

template <class C, class E>
device::Kernel exhaustive_search_kernel_emulated() {
  device::Kernel kernel = exhaustive_search_kernel_ref<C, E>();
  kernel.emulate = &device::emulated_entry<&exhaustive_search_body<device::EmuThread, C, E>>;
  return kernel;
}

}  // namespace vexo::exhaustive_cuda
