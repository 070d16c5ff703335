// vexo::DeviceDeltaModel: the device copy of a vexo::DeltaModel that the
// exhaustive and Kiln kernels read. It travels to the kernels by value inside
// their work spaces, so its layout is a kernel-argument format, fixed per
// energy width and checked below under every compiler that sees it. This
// header holds no CUDA syntax and needs neither Boost nor the CUDA headers;
// `create` is defined with the host image it uploads (device_model_image.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexo/device/runtime.hpp"

namespace vexo {

template <class C, class E>
class DeltaModel;

template <class C, class E>
struct DeviceDeltaModel {
  // Allocates and fills the copy on the current device, ordered on
  // `stream`, and waits for the stream. Every call is checked.
  static DeviceDeltaModel create(device::Runtime& runtime, const DeltaModel<C, E>& model,
                                 device::StreamHandle stream);

  // Frees every buffer of the copy on the current device, the per-table
  // buffers too: the pointer arrays live on the device, so they are read
  // back first. The frees' results are not looked at; the record is zeroed.
  void destroy(device::Runtime& runtime) {
    const size_t H = hi_table_count;
    if (H > 0) {
      free_table_buffers(runtime, hi_offset, H);
      free_table_buffers(runtime, hi_position, H);
      free_table_buffers(runtime, hi_term, H);
      free_table_buffers(runtime, hi_negated_count, H);
    }
    void* const buffers[] = {hi_offset, hi_position, hi_term, hi_negated_count, coeff1, term2_offset, term2_other,
                             term2_coeff, hi_term_base, hi_literals, hi_coeffs, hi_literal_offset, hi_coeff_offset};
    for (void* p : buffers) {
      if (p != nullptr) runtime.free(p);
    }
    *this = DeviceDeltaModel{};
  }


  uint32_t var_count;
  uint32_t degree_count;
  E energy_all_zero;
  E energy_all_one;
  C* coeff1;               // n entries; null when n = 0
  uint32_t* term2_offset;  // n + 1 entries
  uint32_t* term2_other;   // term2_offset[n] entries; null when 0
  C* term2_coeff;
  uint32_t hi_table_count;  // H = max(D - 2, 0)
  // H device pointers each, to per-table buffers on the device: 2n + 1
  // offsets by literal code; O(t) positions and term indices (null when the
  // table has no occurrences); K(t + 3) negated counts (null when no terms).
  uint32_t** hi_offset;
  uint16_t** hi_position;
  uint32_t** hi_term;
  uint16_t** hi_negated_count;
  uint32_t hi_term_count;  // T, the terms of degree 3 and more
  uint32_t* hi_term_base;  // H entries: table t's first term among all T
  uint32_t* hi_literals;   // every higher-degree term's literals, table after table
  C* hi_coeffs;            // their T coefficients
  uint64_t* hi_literal_offset;  // H entries: table t's start in hi_literals
  uint64_t* hi_coeff_offset;    // H entries: table t's start in hi_coeffs

 private:
  template <class T>
  static void free_table_buffers(device::Runtime& runtime, T** device_array, size_t H) {
    if (device_array == nullptr) return;
    std::vector<T*> entries(H);
    VEXO_CUDA_CHECK(runtime, memcpy(entries.data(), device_array, H * sizeof(T*), device::CopyKind::kDeviceToHost));
    for (T* p : entries) {
      if (p != nullptr) runtime.free(p);
    }
  }
};

namespace detail {

// Offsets of the record per energy width: {energy_all_zero, coeff1,
// hi_table_count, hi_offset, hi_term_count, hi_term_base, hi_coeff_offset, size}.
template <class C, class E>
constexpr bool device_model_layout_is(size_t all_zero, size_t all_one, size_t coeff1, size_t hi_table_count,
                                      size_t hi_offset, size_t hi_term_count, size_t hi_term_base,
                                      size_t hi_coeff_offset, size_t size) {
  using M = DeviceDeltaModel<C, E>;
  return offsetof(M, var_count) == 0 && offsetof(M, degree_count) == 4 && offsetof(M, energy_all_zero) == all_zero &&
         offsetof(M, energy_all_one) == all_one && offsetof(M, coeff1) == coeff1 &&
         offsetof(M, term2_offset) == coeff1 + 8 && offsetof(M, term2_other) == coeff1 + 16 &&
         offsetof(M, term2_coeff) == coeff1 + 24 && offsetof(M, hi_table_count) == hi_table_count &&
         offsetof(M, hi_offset) == hi_offset && offsetof(M, hi_position) == hi_offset + 8 &&
         offsetof(M, hi_term) == hi_offset + 16 && offsetof(M, hi_negated_count) == hi_offset + 24 &&
         offsetof(M, hi_term_count) == hi_term_count && offsetof(M, hi_term_base) == hi_term_base &&
         offsetof(M, hi_literals) == hi_term_base + 8 && offsetof(M, hi_coeffs) == hi_term_base + 16 &&
         offsetof(M, hi_literal_offset) == hi_term_base + 24 && offsetof(M, hi_coeff_offset) == hi_coeff_offset &&
         sizeof(M) == size;
}

}  // namespace detail

static_assert(detail::device_model_layout_is<__int128, __int128>(16, 32, 48, 80, 88, 120, 128, 160, 176));
static_assert(detail::device_model_layout_is<int64_t, __int128>(16, 32, 48, 80, 88, 120, 128, 160, 176));
static_assert(alignof(DeviceDeltaModel<int64_t, __int128>) == 16);
static_assert(detail::device_model_layout_is<int64_t, int64_t>(8, 16, 24, 56, 64, 96, 104, 136, 144));
static_assert(detail::device_model_layout_is<int32_t, int64_t>(8, 16, 24, 56, 64, 96, 104, 136, 144));
static_assert(detail::device_model_layout_is<int32_t, int32_t>(8, 12, 16, 48, 56, 88, 96, 128, 136));
static_assert(detail::device_model_layout_is<int16_t, int32_t>(8, 12, 16, 48, 56, 88, 96, 128, 136));

}  // namespace vexo
