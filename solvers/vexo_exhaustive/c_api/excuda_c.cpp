// The vexo_excuda_ entries of the exhaustive plug-in, which serve its own C
// interface: device discovery, the chunk split, the GPU context and the GPU
// search over it (or over devices prepared for one call), for the
// build's coefficient and energy types, over the process runtime and the
// build's search kernel. Each wraps the C++ side in a line or two.
#include <atomic>
#include <cstdint>

#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "solvers/vexo_exhaustive/gpu_search_driver.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/c/common.h"
#include "vexo/device/process_runtime.hpp"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Ctx = vexo::exhaustive_cuda::ExcudaCtx<C, E>;
using Hook = vexo::exhaustive::GpuResultHook<E>;
using Cell = vexo::exhaustive::SharedBestCell<E>;

const vexo::device::Kernel& search_kernel() {
  static const vexo::device::Kernel kernel = vexo::exhaustive_cuda::exhaustive_search_kernel_ref<C, E>();
  return kernel;
}
}  // namespace

VEXO_API int vexo_excuda_available() {
  return vexo::exhaustive_cuda::excuda_available(vexo::device::process_runtime(), search_kernel()) ? 1 : 0;
}

VEXO_API unsigned vexo_excuda_parallel_param(unsigned var_count, unsigned degree_count) {
  return vexo::exhaustive_cuda::excuda_parallel_param<E>(vexo::device::process_runtime(), search_kernel(), var_count,
                                                         degree_count);
}

VEXO_API Ctx* vexo_excuda_ctx_create(unsigned var_count, unsigned degree_count, const E* constant,
                                     const uint32_t* term_counts, const uint32_t* const* literals,
                                     const C* const* coeffs, const uint32_t* order, unsigned order_length) {
  return vexo::exhaustive_cuda::excuda_ctx_create<C, E>(vexo::device::process_runtime(), search_kernel(), var_count,
                                                        degree_count, constant, term_counts, literals, coeffs, order,
                                                        order_length)
      .release();
}

VEXO_API void vexo_excuda_ctx_destroy(Ctx* ctx) { delete ctx; }

// The counter and the shared best cell are the search's, shared with its
// CPU threads. The verbose flag is accepted and not used.
VEXO_API void vexo_excuda_ctx_run(Ctx* ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                                  Cell* shared_best, Hook hook, void* data, uint32_t /*verbose*/, E target) {
  vexo::exhaustive_cuda::ctx_run(*ctx, chunk_count, prefix_bits, counter, shared_best, hook, data, target);
}

VEXO_API void vexo_excuda_worker_run_dm(uint32_t var_count, uint32_t degree_count, const E* constant,
                                        const uint32_t* term_counts, const uint32_t* const* literals,
                                        const C* const* coeffs, uint32_t chunk_count, uint32_t prefix_bits,
                                        std::atomic<uint32_t>* counter, Cell* shared_best, Hook hook, void* data,
                                        uint32_t verbose,
                                        E target, const uint32_t* order, uint32_t order_length) {
  const vexo::DeltaModel<C, E> model(var_count, degree_count, constant, term_counts, literals, coeffs,
                                     "ExhaustiveSolver");
  vexo::exhaustive_cuda::worker_run_impl(vexo::device::process_runtime(), search_kernel(), model, chunk_count,
                                         prefix_bits, counter, shared_best, hook, data, verbose != 0, target, order,
                                         order_length);
}

VEXO_API void vexo_excuda_worker_run_new() {}
