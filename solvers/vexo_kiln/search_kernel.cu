// The __global__ Kiln search kernels of this build: a thin wrapper
// over the device-layer body (search_kernel.hpp), with the device's global
// nanosecond timer as its clock. A register cap per architecture lets the
// default launch (as many blocks as a multiprocessor's threads allow) be
// resident at once: 2048 threads per multiprocessor on compute capability
// 8.0 leave 32 registers a thread, 1536 on the others 40; any block of up
// to 1024 threads fits under either cap.
#include <cstdint>

#include "solvers/vexo_kiln/kiln_engines.hpp"
#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/cuda_block.hpp"
#include "vexo/int_traits.hpp"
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
  template <class C, class E>
  __device__ static void inspect_gains(const device::CudaBlock&, const KeptGains<C, E>&) {}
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

// A fixed-width build launches its variant's engine, the cppint build
// every fixed-width engine; taking the entries' addresses keeps an
// out-of-line definition of each for the plug-in's entries.
using KernelEntryFn = const void* (*)();
template <class... Engines>
const KernelEntryFn* engine_entries(EngineList<Engines...>) {
  static const KernelEntryFn entries[] = {&search_kernel_entry<typename Engines::Coeff, typename Engines::Energy>...};
  return entries;
}
using BuildEngines =
    BuildEnginesOf<variant::Coeff, variant::Energy, IntTraits<variant::Energy>::kBounded, KilnEngines>::type;
const KernelEntryFn* build_kernel_entries();
const KernelEntryFn* build_kernel_entries() { return engine_entries(BuildEngines{}); }

}  // namespace vexo::kiln
