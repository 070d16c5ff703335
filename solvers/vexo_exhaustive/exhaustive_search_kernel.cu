// The __global__ entry of the exhaustive search kernel for this build's
// variant, with its fixed argument list: one block per chunk, 64 threads.
#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/variant.hpp"

namespace vexo::exhaustive_cuda {

template <class C, class E>
__global__ void exhaustive_search_kernel(ExDeviceVars vars, ExBlockWorkSpace<C, E> ws, const uint32_t* order,
                                         uint32_t n, uint32_t free_count, uint32_t aux, uint32_t chunk_start,
                                         uint32_t variant, uint64_t* block_values) {}

const void* exhaustive_search_kernel_entry() {
  return reinterpret_cast<const void*>(&exhaustive_search_kernel<variant::Coeff, variant::Energy>);
}

}  // namespace vexo::exhaustive_cuda
