// The Kiln search kernel as the host loop sees it: the runtime's handle on
// it, holding the __global__ entry in builds with nvcc. Emulated devices run
// the same body through the handle that search_kernel_emulated.hpp adds.
#pragma once

#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
// The host stub of this build's __global__ search kernel (search_kernel.cu).
const void* search_kernel_entry();
#endif

template <class C, class E>
device::Kernel search_kernel_ref() {
  device::Kernel kernel;
#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
  kernel.entry = search_kernel_entry();
#endif
  kernel.name = "search_kernel";
  return kernel;
}

}  // namespace vexo::kiln
