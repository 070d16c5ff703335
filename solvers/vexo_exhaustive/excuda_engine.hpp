// ExcudaEngine<C, E>: the GPU context entries of one fixed-width engine,
// over the process runtime and the engine's search kernel. A fixed-width
// build exports them as its vexo_excuda_ entries; the cppint build reaches
// them through the engine its model narrows to.
#pragma once

#include <atomic>
#include <cstdint>

#include "solvers/exhaustive_cpu_impl/gpu_chunk_run.hpp"
#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "solvers/vexo_exhaustive/gpu_search_driver.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/device/process_runtime.hpp"

namespace vexo::exhaustive_cuda {

// Each entry uses the process runtime and the one kernel from search_kernel(), so every context
// and run for a given C and E pair shares them.
template <class C, class E>
struct ExcudaEngine {
  using Ctx = ExcudaCtx<C, E>;
  using Hook = exhaustive::GpuResultHook<E>;
  using Cell = exhaustive::SharedBestCell<E>;

  static const device::Kernel& search_kernel() {
    // Built on the first call as a function-local static and returned by reference from then on.
    static const device::Kernel kernel = exhaustive_search_kernel_ref<C, E>();
    return kernel;
  }

  // 1 when at least one device carries code for this kernel, else 0; no context is built.
  static int available() { return excuda_available(device::process_runtime(), search_kernel()) ? 1 : 0; }

  static unsigned parallel_param(unsigned var_count, unsigned degree_count) {
    // Returns 8 when no device is usable, otherwise the unclamped prefix bits; callers still apply
    // clamp_prefix_bits.
    return excuda_parallel_param<E>(device::process_runtime(), search_kernel(), var_count, degree_count);
  }

  static Ctx* ctx_create(unsigned var_count, unsigned degree_count, const E* constant, const uint32_t* term_counts,
                         const uint32_t* const* literals, const C* const* coeffs, const uint32_t* order,
                         unsigned order_length) {
    // release() hands ownership to the caller. The result is null when no usable device exists,
    // and a non-null one must go back through ctx_destroy.
    return excuda_ctx_create<C, E>(device::process_runtime(), search_kernel(), var_count, degree_count, constant,
                                   term_counts, literals, coeffs, order, order_length)
        .release();
  }

  static void ctx_destroy(Ctx* ctx) { delete ctx; }

  static void ctx_run_entry(Ctx* ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                            Cell* shared_best, Hook hook, void* data, E target) {
    // The context must be non-null, since it is dereferenced here.
    ctx_run(*ctx, chunk_count, prefix_bits, counter, shared_best, hook, data, target);
  }

  static void worker_run_dm(uint32_t var_count, uint32_t degree_count, const E* constant,
                            const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                            uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                            Cell* shared_best, Hook hook, void* data, bool verbose, E target, const uint32_t* order,
                            uint32_t order_length) {
    // The model is rebuilt on every call with the same tag as excuda_ctx_create, so invalid tables
    // throw before any device work.
    const DeltaModel<C, E> model(var_count, degree_count, constant, term_counts, literals, coeffs,
                                 "ExhaustiveSolver");
    // Unlike ctx_run_entry, no kept context is used: the model, order and order length are passed
    // fresh on each call.
    worker_run_impl(device::process_runtime(), search_kernel(), model, chunk_count, prefix_bits, counter,
                    shared_best, hook, data, verbose, target, order, order_length);
  }
};

}  // namespace vexo::exhaustive_cuda
