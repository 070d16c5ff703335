// The Kiln search kernel as the host loop sees it: the runtime's handle on
// it, holding the __global__ entry in builds with nvcc. Emulated devices run
// the same body through the handle that search_kernel_emulated.hpp adds.
#pragma once

#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
// The host stub of the __global__ search kernel of one engine
// (search_kernel.cu instantiates those of the build).
template <class C, class E>
const void* search_kernel_entry();
#endif

template <class C, class E>
device::Kernel search_kernel_ref() {
  device::Kernel kernel;
#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
  kernel.entry = search_kernel_entry<C, E>();
#endif
  kernel.name = "search_kernel";
  return kernel;
}

}  // namespace vexo::kiln
