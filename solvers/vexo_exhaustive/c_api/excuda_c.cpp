// The vexo_excuda_ entries of the exhaustive plug-in, which serve its own C
// interface: device discovery, the chunk split and the GPU context, for the
// build's coefficient and energy types, over the process runtime and the
// build's search kernel. Each wraps the C++ side in a line or two.
#include <cstdint>

#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/c/common.h"
#include "vexo/device/process_runtime.hpp"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Ctx = vexo::exhaustive_cuda::ExcudaCtx<C, E>;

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
