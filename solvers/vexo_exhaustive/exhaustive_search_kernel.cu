// The __global__ entry of the exhaustive search kernel for this build's
// engines, with its fixed argument list: one block per chunk, 64 threads. It
// only hands its arguments to the shared body. The register cap keeps every
// variant within budget: 64 per thread, 62 on compute capability 8.0 and 56
// on 12.0, so 64-thread blocks stay resident in large numbers.
#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_body.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "solvers/vexo_exhaustive/fullscan_engines.hpp"
#include "vexo/device/cuda_block.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/variant.hpp"

#if defined(__CUDA_ARCH__) && __CUDA_ARCH__ == 800
#define VEXO_EXHAUSTIVE_MAX_REGISTERS 62
#elif defined(__CUDA_ARCH__) && __CUDA_ARCH__ >= 1200
#define VEXO_EXHAUSTIVE_MAX_REGISTERS 56
#else
#define VEXO_EXHAUSTIVE_MAX_REGISTERS 64
#endif

namespace vexo::exhaustive_cuda {

template <class C, class E>
__global__ void __maxnreg__(VEXO_EXHAUSTIVE_MAX_REGISTERS)
    exhaustive_search_kernel(ExDeviceVars vars, ExBlockWorkSpace<C, E> ws, const uint32_t* order, uint32_t n,
                             uint32_t free_count, uint32_t aux, uint32_t chunk_start, uint32_t variant,
                             uint64_t* block_values) {
  device::CudaBlock blk;
  exhaustive_search_body(blk, vars, ws, order, n, free_count, aux, chunk_start, variant, block_values);
}

template <class C, class E>
const void* exhaustive_search_kernel_entry() {
  return reinterpret_cast<const void*>(&exhaustive_search_kernel<C, E>);
}

// A fixed-width build runs its variant's engine, the cppint build every
// fixed-width engine; taking the entries' addresses keeps an out-of-line
// definition of each for the host code.
using KernelEntryFn = const void* (*)();
template <class... Engines>
const KernelEntryFn* engine_entries(exhaustive::FullscanEngineList<Engines...>) {
  static const KernelEntryFn entries[] = {
      &exhaustive_search_kernel_entry<typename Engines::Coeff, typename Engines::Energy>...};
  return entries;
}
using BuildEngines = exhaustive::BuildEnginesOf<variant::Coeff, variant::Energy,
                                                IntTraits<variant::Energy>::kBounded>::type;
const KernelEntryFn* build_kernel_entries();
const KernelEntryFn* build_kernel_entries() { return engine_entries(BuildEngines{}); }

}  // namespace vexo::exhaustive_cuda
