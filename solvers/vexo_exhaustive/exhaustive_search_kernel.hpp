// The exhaustive search kernel as the host sees it: its first argument, and
// the runtime's handle on it (the __global__ entry in builds with nvcc, the
// host emulation for emulated devices). The context and the search driver
// query and launch it only through this handle.
#pragma once

#include <cstdint>

#include "vexo/device/runtime.hpp"

namespace vexo::exhaustive_cuda {

struct ExDeviceVars {
  uint32_t var_count;
  uint32_t words;  // (var_count + 63) / 64
};
static_assert(sizeof(ExDeviceVars) == 8);

// Threads per block of every launch.
inline constexpr unsigned kBlockSize = 64;

#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
// The host stub of the __global__ kernel for <C, E>, built for the engines
// of the build's variant (exhaustive_search_kernel.cu).
template <class C, class E>
const void* exhaustive_search_kernel_entry();
#endif

template <class C, class E>
device::Kernel exhaustive_search_kernel_ref() {
  device::Kernel kernel;
#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
  kernel.entry = exhaustive_search_kernel_entry<C, E>();
#endif
  kernel.name = "exhaustive_search_kernel";
  return kernel;
}

}  // namespace vexo::exhaustive_cuda
