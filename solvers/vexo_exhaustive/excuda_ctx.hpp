// The exhaustive solver's GPU context: per usable device a non-blocking
// stream, the device copy of the model, the variable order, the per-block
// cost buffer and the variant cost statistics, all kept for the solver's
// life so later searches reuse them (and the calibration). Built on the
// thread that creates the solver; released by the destructor, device by
// device. Every runtime call is checked, except the device count, whose
// failure means "no context".
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/device_delta_model.hpp"
#include "vexo/device_model_image.hpp"
#include "vexo/var_order.hpp"

namespace vexo::exhaustive_cuda {

template <class C, class E>
struct ExhaustiveGpuCtx {
  int device = -1;
  DeviceDeltaModel<C, E> model{};
  uint32_t* var_order = nullptr;  // device copy, n entries
  device::StreamHandle stream = nullptr;
  uint32_t blocks = 0;                // blocks per launch, B
  uint64_t* block_values = nullptr;   // B per-block costs; only for degree > 2
  uint64_t cost_sum[3] = {};          // per kernel variant, never reset
  uint64_t cost_count[3] = {};
};

template <class C, class E>
struct ExcudaCtx {
  ExcudaCtx(device::Runtime& runtime, const device::Kernel& kernel) : runtime(&runtime), kernel(kernel) {}
  ExcudaCtx(const ExcudaCtx&) = delete;
  ExcudaCtx& operator=(const ExcudaCtx&) = delete;

  ~ExcudaCtx() {
    for (ExhaustiveGpuCtx<C, E>& gpu : gpus) {
      if (gpu.device < 0) continue;
      VEXO_CUDA_CHECK(*runtime, set_device(gpu.device));
      gpu.model.destroy(*runtime);
      if (gpu.var_order != nullptr) VEXO_CUDA_CHECK(*runtime, free(gpu.var_order));
      if (gpu.block_values != nullptr) VEXO_CUDA_CHECK(*runtime, free(gpu.block_values));
      if (gpu.stream != nullptr) VEXO_CUDA_CHECK(*runtime, stream_destroy(gpu.stream));
    }
  }

  uint32_t var_count = 0;
  uint32_t words = 0;  // (n + 63) / 64
  uint32_t degree_count = 0;
  uint32_t device_count = 0;
  uint32_t block_size = 64;
  uint32_t prefix_bits = 0;   // the clamped split of the creation
  uint64_t shared_bytes = 0;  // dynamic shared memory of variants 1 and 3
  // Each launch walks at most 2^walk_slice_bits steps of every thread's
  // walk: what a device walks after a reached target is bounded by it.
  uint32_t walk_slice_bits = kWalkSliceBits;
  std::vector<ExhaustiveGpuCtx<C, E>> gpus;
  std::vector<uint32_t> var_order;
  // The runtime the context lives on and the kernel it launches; the search
  // driver uses both.
  device::Runtime* runtime;
  device::Kernel kernel;
};

// Builds the context for the model's tables, or returns null when no usable
// device exists. The order is taken when non-null and of length n, else
// computed. Invalid tables throw as the model's constructor does.
template <class C, class E>
std::unique_ptr<ExcudaCtx<C, E>> excuda_ctx_create(device::Runtime& runtime, const device::Kernel& kernel,
                                                  uint32_t n, uint32_t degree_count, const E* constant,
                                                  const uint32_t* term_counts, const uint32_t* const* literals,
                                                  const C* const* coeffs, const uint32_t* order,
                                                  uint32_t order_length) {
  const DeltaModel<C, E> model(n, degree_count, constant, term_counts, literals, coeffs, "ExhaustiveSolver");
  const std::vector<int> devices = usable_devices(runtime, kernel, true);
  if (devices.empty()) return nullptr;

  auto ctx = std::make_unique<ExcudaCtx<C, E>>(runtime, kernel);
  ctx->var_count = n;
  ctx->words = (n + 63) / 64;
  ctx->degree_count = degree_count;
  ctx->device_count = static_cast<uint32_t>(devices.size());
  ctx->var_order = order != nullptr && order_length == n ? std::vector<uint32_t>(order, order + n) : make_var_order(model);

  // Variants 1 and 3 get the shared memory only where every device can give
  // it (opting in above the default limit); otherwise they run without.
  std::vector<device::DeviceProps> props(devices.size());
  const uint64_t wanted = dynamic_shared_bytes<E>(n, degree_count);
  uint64_t shared = wanted;
  for (size_t i = 0; i < devices.size(); ++i) {
    VEXO_CUDA_CHECK(runtime, get_device_properties(&props[i], devices[i]));
    if (usable_shared_bytes(props[i], wanted) != wanted) shared = 0;
  }
  ctx->shared_bytes = shared;

  std::vector<int> occupancy(devices.size(), 0);
  uint64_t capacity = 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    VEXO_CUDA_CHECK(runtime, set_device(devices[i]));
    if (shared > props[i].shared_mem_per_block) {
      VEXO_CUDA_CHECK(runtime, func_set_max_dynamic_shared(kernel, static_cast<int>(shared)));
    }
    VEXO_CUDA_CHECK(runtime, occupancy_max_active_blocks(&occupancy[i], kernel, ctx->block_size, shared));
    capacity += resident_blocks(props[i], occupancy[i]);
  }
  ctx->prefix_bits = clamp_prefix_bits(prefix_bits_for_capacity(n, capacity), n);
  const uint64_t chunks = uint64_t{1} << ctx->prefix_bits;

  ctx->gpus.resize(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    ExhaustiveGpuCtx<C, E>& gpu = ctx->gpus[i];
    gpu.device = devices[i];
    VEXO_CUDA_CHECK(runtime, set_device(gpu.device));
    gpu.blocks = static_cast<uint32_t>(std::min(resident_blocks(props[i], occupancy[i]), chunks));
    VEXO_CUDA_CHECK(runtime, stream_create_non_blocking(&gpu.stream));
    gpu.model = DeviceDeltaModel<C, E>::create(runtime, model, gpu.stream);
    if (n > 0) {
      void* p = nullptr;
      VEXO_CUDA_CHECK(runtime, malloc(&p, size_t{n} * sizeof(uint32_t)));
      gpu.var_order = static_cast<uint32_t*>(p);
      VEXO_CUDA_CHECK(runtime, memcpy_async(gpu.var_order, ctx->var_order.data(), size_t{n} * sizeof(uint32_t),
                                            device::CopyKind::kHostToDevice, gpu.stream));
    }
    if (degree_count > 2) {
      void* p = nullptr;
      VEXO_CUDA_CHECK(runtime, malloc(&p, size_t{gpu.blocks} * sizeof(uint64_t)));
      gpu.block_values = static_cast<uint64_t*>(p);
    }
    VEXO_CUDA_CHECK(runtime, stream_synchronize(gpu.stream));
  }
  return ctx;
}

}  // namespace vexo::exhaustive_cuda
