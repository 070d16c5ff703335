// The vexo_excuda_ entries of the exhaustive plug-in, which serve its own C
// interface: device discovery, the chunk split, the GPU context and the GPU
// search over it (or over devices prepared for one call), for the build's
// coefficient and energy types (ExcudaEngine; in the cppint build
// ExcudaNarrowing, over the engine the model narrows to), over the process
// runtime and the build's search kernels. Each wraps the C++ side in a line.
#include <atomic>
#include <cstdint>

#include "solvers/vexo_exhaustive/excuda_narrowing.hpp"
#include "vexo/c/common.h"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Entries = vexo::exhaustive_cuda::ExcudaPluginEntries<C, E>::type;
using Ctx = Entries::Ctx;
using Hook = vexo::exhaustive::GpuResultHook<E>;
using Cell = vexo::exhaustive::SharedBestCell<E>;
}  // namespace

VEXO_API int vexo_excuda_available() { return Entries::available(); }

VEXO_API unsigned vexo_excuda_parallel_param(unsigned var_count, unsigned degree_count) {
  return Entries::parallel_param(var_count, degree_count);
}

VEXO_API Ctx* vexo_excuda_ctx_create(unsigned var_count, unsigned degree_count, const E* constant,
                                     const uint32_t* term_counts, const uint32_t* const* literals,
                                     const C* const* coeffs, const uint32_t* order, unsigned order_length) {
  return Entries::ctx_create(var_count, degree_count, constant, term_counts, literals, coeffs, order, order_length);
}

VEXO_API void vexo_excuda_ctx_destroy(Ctx* ctx) { Entries::ctx_destroy(ctx); }

// The counter and the shared best cell are the search's, shared with its
// CPU threads. The verbose flag is accepted and not used.
VEXO_API void vexo_excuda_ctx_run(Ctx* ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                                  Cell* shared_best, Hook hook, void* data, uint32_t /*verbose*/, E target) {
  Entries::ctx_run_entry(ctx, chunk_count, prefix_bits, counter, shared_best, hook, data, target);
}

VEXO_API void vexo_excuda_worker_run_dm(uint32_t var_count, uint32_t degree_count, const E* constant,
                                        const uint32_t* term_counts, const uint32_t* const* literals,
                                        const C* const* coeffs, uint32_t chunk_count, uint32_t prefix_bits,
                                        std::atomic<uint32_t>* counter, Cell* shared_best, Hook hook, void* data,
                                        uint32_t verbose, E target, const uint32_t* order, uint32_t order_length) {
  Entries::worker_run_dm(var_count, degree_count, constant, term_counts, literals, coeffs, chunk_count, prefix_bits,
                         counter, shared_best, hook, data, verbose != 0, target, order, order_length);
}

VEXO_API void vexo_excuda_worker_run_new() {}
