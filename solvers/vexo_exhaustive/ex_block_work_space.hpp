// vexo::exhaustive_cuda::ExBlockWorkSpace: one device's buffers for one
// search, handed to every launch of the exhaustive search kernel by value (a
// kernel-argument format, so its layout is fixed per energy width and
// checked below). B is the blocks per launch, W the words of a solution.
// The search driver attaches the launches' walk slice to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo::exhaustive_cuda {

// 2^(bits-1) - 1 without overflow or the standard traits (nvcc leaves
// __int128 out of them).
template <class E>
constexpr E largest_energy() {
  const E half = E(1) << (sizeof(E) * 8 - 2);
  return (half - 1) + half;
}

template <class C, class E>
struct ExBlockWorkSpace {
  // Builds the work space for B blocks on the current device, ordered on
  // `stream`, and waits for it. Every call is checked. The clears and the
  // first best energy go on `stream` too, so no kernel on it can start
  // before they land.
  static ExBlockWorkSpace create(device::Runtime& runtime, const DeviceDeltaModel<C, E>& model, uint32_t B,
                                 uint32_t n, uint32_t W, device::StreamHandle stream) {
    ExBlockWorkSpace ws{};
    ws.model = model;
    const size_t bits_bytes = size_t{B} * W * sizeof(uint64_t);
    ws.block_bits = static_cast<uint64_t*>(allocate_async(runtime, bits_bytes, stream));
    clear(runtime, ws.block_bits, bits_bytes, stream);
    ws.block_best_bits = static_cast<uint64_t*>(allocate_async(runtime, bits_bytes, stream));
    clear(runtime, ws.block_best_bits, bits_bytes, stream);
    ws.block_var_values = static_cast<E*>(allocate_async(runtime, size_t{B} * n * sizeof(E), stream));
    if (model.hi_term_count > 0 && B > 0) {
      ws.block_term_words =
          static_cast<uint16_t*>(allocate(runtime, size_t{B} * model.hi_term_count * sizeof(uint16_t)));
    }
    const E largest = largest_energy<E>();
    ws.best_energy = static_cast<E*>(allocate(runtime, sizeof(E)));
    VEXO_CUDA_CHECK(runtime,
                    memcpy_async(ws.best_energy, &largest, sizeof(E), device::CopyKind::kHostToDevice, stream));
    ws.block_best_energy = static_cast<E*>(allocate(runtime, size_t{B} * sizeof(E)));
    ws.scratch_a = static_cast<uint32_t*>(allocate(runtime, sizeof(uint32_t)));
    clear(runtime, ws.scratch_a, sizeof(uint32_t), stream);
    ws.scratch_b = static_cast<uint32_t*>(allocate(runtime, sizeof(uint32_t)));
    clear(runtime, ws.scratch_b, sizeof(uint32_t), stream);
    const size_t var_words_bytes = size_t{B} * n * sizeof(uint32_t);
    ws.block_var_words = static_cast<uint32_t*>(allocate(runtime, var_words_bytes));
    clear(runtime, ws.block_var_words, var_words_bytes, stream);
    ws.scratch_c = static_cast<uint32_t*>(allocate(runtime, sizeof(uint32_t)));
    clear(runtime, ws.scratch_c, sizeof(uint32_t), stream);
    VEXO_CUDA_CHECK(runtime, stream_synchronize(stream));
    return ws;
  }

  // Gives the launches a walk slice: a device WalkSlice in reserved_a,
  // which the driver writes before each launch (a work space without it
  // walks its chunks whole). Released by destroy().
  void attach_walk_slice(device::Runtime& runtime) { reserved_a = allocate(runtime, sizeof(WalkSlice)); }

  // Frees the work space's buffers on the current device (not the model's).
  void destroy(device::Runtime& runtime) {
    void* const buffers[] = {block_bits,  block_best_bits, block_var_values, block_term_words,
                             best_energy, block_best_energy, scratch_a,      scratch_b,
                             block_var_words, scratch_c,  reserved_a,       reserved_b,
                             reserved_c};
    for (void* p : buffers) {
      if (p != nullptr) VEXO_CUDA_CHECK(runtime, free(p));
    }
    const DeviceDeltaModel<C, E> kept = model;
    *this = ExBlockWorkSpace{};
    model = kept;
  }


  DeviceDeltaModel<C, E> model;  // a copy of the record; the buffers stay the model's
  uint64_t* block_bits;          // B*W, zeroed; the host zeroes a launch's share before it
  uint64_t* block_best_bits;     // B*W, zeroed: each block's best assignment
  E* block_var_values;           // B*n, not initialised
  uint16_t* block_term_words;    // B*T, not initialised; null when T = 0 or B = 0
  E* best_energy;                // one cell, starts at the largest E
  E* block_best_energy;          // B, each block's best of the last launch
  uint32_t* scratch_a;           // one word each, zeroed
  uint32_t* scratch_b;
  uint32_t* block_var_words;     // B*n, zeroed
  uint32_t* scratch_c;
  void* reserved_a;              // the WalkSlice once attached, else null
  void* reserved_b;
  void* reserved_c;
  void* reserved_d;

 private:
  static void* allocate_async(device::Runtime& runtime, size_t bytes, device::StreamHandle stream) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc_async(&p, bytes, stream));
    return p;
  }
  static void* allocate(device::Runtime& runtime, size_t bytes) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc(&p, bytes));
    return p;
  }
  static void clear(device::Runtime& runtime, void* p, size_t bytes, device::StreamHandle stream) {
    if (bytes > 0) VEXO_CUDA_CHECK(runtime, memset_async(p, 0, bytes, stream));
  }
};

namespace detail {

template <class C, class E>
constexpr bool work_space_layout_is(size_t block_bits, size_t size) {
  using W = ExBlockWorkSpace<C, E>;
  return offsetof(W, block_bits) == block_bits && offsetof(W, block_best_bits) == block_bits + 8 &&
         offsetof(W, block_var_values) == block_bits + 16 && offsetof(W, block_term_words) == block_bits + 24 &&
         offsetof(W, best_energy) == block_bits + 32 && offsetof(W, block_best_energy) == block_bits + 40 &&
         offsetof(W, scratch_a) == block_bits + 48 && offsetof(W, scratch_b) == block_bits + 56 &&
         offsetof(W, block_var_words) == block_bits + 64 && offsetof(W, scratch_c) == block_bits + 72 &&
         offsetof(W, reserved_a) == block_bits + 80 && offsetof(W, reserved_d) == block_bits + 104 &&
         sizeof(W) == size;
}

}  // namespace detail

static_assert(detail::work_space_layout_is<__int128, __int128>(176, 288));
static_assert(detail::work_space_layout_is<int64_t, __int128>(176, 288));
static_assert(alignof(ExBlockWorkSpace<int64_t, __int128>) == 16);
static_assert(detail::work_space_layout_is<int64_t, int64_t>(144, 256));
static_assert(detail::work_space_layout_is<int32_t, int64_t>(144, 256));
static_assert(detail::work_space_layout_is<int32_t, int32_t>(136, 248));
static_assert(detail::work_space_layout_is<int16_t, int32_t>(136, 248));

}  // namespace vexo::exhaustive_cuda
