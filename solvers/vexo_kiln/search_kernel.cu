// The __global__ Kiln search kernel of this build's variant: a thin wrapper
// over the device-layer body (search_kernel.hpp), with the device's global
// nanosecond timer as its clock. Launch bounds cap the registers so that
// the default launch (as many blocks as the device keeps resident at full
// occupancy) fits every architecture the build targets.
#include <cstdint>

#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/cuda_block.hpp"
#include "vexo/variant.hpp"

namespace vexo::kiln {

template <>
struct KernelPlatform<device::CudaBlock> {
  __device__ static uint64_t now_ns(const device::CudaBlock&) {
    uint64_t ns;
    asm volatile("mov.u64 %0, %%globaltimer;" : "=l"(ns));
    return ns;
  }
  __device__ static void idle(device::CudaBlock&) { __nanosleep(1000); }
};

template <class C, class E>
__global__ void __launch_bounds__(1024, 2) search_kernel(DeviceVars vars, BlockWorkSpace<C, E> ws) {
  device::CudaBlock block;
  search_kernel_body(block, vars, ws);
}

const void* search_kernel_entry() {
  return reinterpret_cast<const void*>(&search_kernel<variant::Coeff, variant::Energy>);
}

}  // namespace vexo::kiln
