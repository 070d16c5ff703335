// The __global__ Kiln search kernels of this build: a thin wrapper
// over the device-layer body (search_kernel.hpp), with the device's global
// nanosecond timer as its clock. A register cap per architecture lets the
// default launch (as many blocks as a multiprocessor's threads allow) be
// resident at once: 2048 threads per multiprocessor on compute capability
// 8.0 leave 32 registers a thread, 1536 on the others 40; any block of up
// to 1024 threads fits under either cap.
#include <cstdint>
#include <type_traits>

#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/cuda_block.hpp"
#if defined(VEXO_CPPINT)
#include "solvers/vexo_kiln/kiln_engines.hpp"
#else
#include "vexo/variant.hpp"
#endif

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

#if defined(__CUDA_ARCH__) && __CUDA_ARCH__ == 800
#define VEXO_KILN_REGISTER_CAP 32
#else
#define VEXO_KILN_REGISTER_CAP 40
#endif

template <class C, class E>
__global__ void __maxnreg__(VEXO_KILN_REGISTER_CAP) search_kernel(DeviceVars vars, BlockWorkSpace<C, E> ws) {
  device::CudaBlock block;
  search_kernel_body(block, vars, ws);
}

template <class C, class E>
const void* search_kernel_entry() {
  return reinterpret_cast<const void*>(&search_kernel<C, E>);
}

// A fixed-width build launches its variant's engine; the cppint build
// launches every fixed-width engine. The host stubs are instantiated
// explicitly: the entries call them from another object.
#if defined(VEXO_CPPINT)
static_assert(std::is_same_v<KilnEngines, KilnEngineList<KilnEngine<int16_t, int32_t>, KilnEngine<int32_t, int32_t>,
                                                         KilnEngine<int32_t, int64_t>, KilnEngine<int64_t, int64_t>,
                                                         KilnEngine<int64_t, __int128>, KilnEngine<__int128, __int128>>>,
              "one stub below per engine of the list");
template const void* search_kernel_entry<int16_t, int32_t>();
template const void* search_kernel_entry<int32_t, int32_t>();
template const void* search_kernel_entry<int32_t, int64_t>();
template const void* search_kernel_entry<int64_t, int64_t>();
template const void* search_kernel_entry<int64_t, __int128>();
template const void* search_kernel_entry<__int128, __int128>();
#else
template const void* search_kernel_entry<variant::Coeff, variant::Energy>();
#endif

}  // namespace vexo::kiln
