// vexo::exhaustive_cuda::ExBlockWorkSpace: one device's buffers for one
// search, handed to every launch of the exhaustive search kernel by value (a
// kernel-argument format, so its layout is fixed per energy width and
// checked below). B is the blocks per launch, W the words of a solution.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexo/device_delta_model.hpp"

namespace vexo::exhaustive_cuda {

template <class C, class E>
struct ExBlockWorkSpace {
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
  void* reserved_a;
  void* reserved_b;
  void* reserved_c;
  void* reserved_d;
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
