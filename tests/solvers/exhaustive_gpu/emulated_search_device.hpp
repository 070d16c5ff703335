// Test support for the exhaustive GPU search: one emulated device holding a
// model's device copy, its variable order and a block work space, with
// helpers to launch the search kernel's emulation (over whole chunks or a
// slice of their walks) and read its results, and the brute-force minimum
// of one chunk's assignments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "exhaustive_fixture.hpp"
#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_emulation.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "vexo/device_model_image.hpp"

namespace vexo::testing_support {

// Assignment (bit v = variable v) of chunk c's free combination `free_bits`,
// with positions f ... n-1 holding the bits of c's Gray code.
inline uint64_t chunk_assignment(const std::vector<uint32_t>& order, uint32_t f, uint32_t c, uint64_t free_bits) {
  const uint32_t g = c ^ (c >> 1);
  uint64_t a = 0;
  for (uint32_t p = 0; p < order.size(); ++p) {
    const bool on = p < f ? ((free_bits >> p) & 1) != 0 : ((g >> (p - f)) & 1) != 0;
    if (on) a |= uint64_t{1} << order[p];
  }
  return a;
}

// True when assignment a lies in chunk c (its prefix variables match).
inline bool in_chunk(const std::vector<uint32_t>& order, uint32_t f, uint32_t c, uint64_t a) {
  const uint32_t g = c ^ (c >> 1);
  for (uint32_t p = f; p < order.size(); ++p) {
    if (((a >> order[p]) & 1) != ((g >> (p - f)) & 1)) return false;
  }
  return true;
}

template <class E>
E chunk_minimum(const MaskModel& mm, const std::vector<uint32_t>& order, uint32_t f, uint32_t c) {
  E best = mm.energy_as<E>(chunk_assignment(order, f, c, 0));
  for (uint64_t m = 1; m < (uint64_t{1} << f); ++m)
    best = std::min(best, mm.energy_as<E>(chunk_assignment(order, f, c, m)));
  return best;
}

template <class C, class E>
class EmulatedSearchDevice {
 public:
  EmulatedSearchDevice(const DeltaModel<C, E>& dm, const std::vector<uint32_t>& order, uint32_t blocks,
                       bool block_values)
      : runtime_({device::EmulatedDevice::small("emulated", 2)}),
        kernel_(exhaustive_cuda::exhaustive_search_kernel_emulated<C, E>()),
        n_(dm.var_count_),
        words_((n_ + 63) / 64),
        blocks_(blocks) {
    VEXO_CUDA_CHECK(runtime_, stream_create_non_blocking(&stream_));
    model_ = DeviceDeltaModel<C, E>::create(runtime_, dm, stream_);
    ws_ = exhaustive_cuda::ExBlockWorkSpace<C, E>::create(runtime_, model_, blocks, n_, words_, stream_);
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime_, malloc(&p, order.size() * sizeof(uint32_t)));
    order_ = static_cast<uint32_t*>(p);
    VEXO_CUDA_CHECK(runtime_,
                    memcpy(order_, order.data(), order.size() * sizeof(uint32_t), device::CopyKind::kHostToDevice));
    if (block_values) {
      VEXO_CUDA_CHECK(runtime_, malloc(&p, size_t{blocks} * sizeof(uint64_t)));
      block_values_ = static_cast<uint64_t*>(p);
    }
  }
  ~EmulatedSearchDevice() {
    ws_.destroy(runtime_);
    model_.destroy(runtime_);
    runtime_.free(order_);
    runtime_.free(block_values_);
    runtime_.stream_destroy(stream_);
  }

  // Later launches walk only the given slice of every thread's walk.
  void set_walk_slice(const exhaustive_cuda::WalkSlice& slice) {
    if (ws_.reserved_a == nullptr) ws_.attach_walk_slice(runtime_);
    VEXO_CUDA_CHECK(runtime_, memcpy(ws_.reserved_a, &slice, sizeof slice, device::CopyKind::kHostToDevice));
  }

  struct Result {
    E device_best;
    std::vector<E> block_best;
    std::vector<uint64_t> block_words;  // W per block
    std::vector<uint64_t> block_values;
  };

  // One launch of `count` blocks from `chunk_start`, the device cell seeded
  // with `seed` and block_bits cleared first, as the driver does.
  Result launch(uint32_t free_count, uint32_t chunk_start, uint32_t count, uint32_t variant, size_t shared, E seed) {
    VEXO_CUDA_CHECK(runtime_, memset_async(ws_.block_bits, 0, size_t{count} * words_ * 8, stream_));
    VEXO_CUDA_CHECK(runtime_,
                    memcpy_async(ws_.best_energy, &seed, sizeof(E), device::CopyKind::kHostToDevice, stream_));
    exhaustive_cuda::ExDeviceVars vars{n_, words_};
    uint32_t n = n_;
    uint32_t aux = 0;
    uint32_t* order = order_;
    uint64_t* values = block_values_;
    void* args[] = {&vars, &ws_, &order, &n, &free_count, &aux, &chunk_start, &variant, &values};
    VEXO_CUDA_CHECK(runtime_, launch(kernel_, {count, exhaustive_cuda::kBlockSize, shared}, args, stream_));
    VEXO_CUDA_CHECK(runtime_, stream_synchronize(stream_));
    Result r;
    r.block_best.resize(count);
    r.block_words.resize(size_t{count} * words_);
    VEXO_CUDA_CHECK(runtime_, memcpy(&r.device_best, ws_.best_energy, sizeof(E), device::CopyKind::kDeviceToHost));
    VEXO_CUDA_CHECK(runtime_, memcpy(r.block_best.data(), ws_.block_best_energy, count * sizeof(E),
                                     device::CopyKind::kDeviceToHost));
    VEXO_CUDA_CHECK(runtime_, memcpy(r.block_words.data(), ws_.block_best_bits, r.block_words.size() * 8,
                                     device::CopyKind::kDeviceToHost));
    if (block_values_ != nullptr) {
      r.block_values.resize(count);
      VEXO_CUDA_CHECK(runtime_, memcpy(r.block_values.data(), block_values_, count * sizeof(uint64_t),
                                       device::CopyKind::kDeviceToHost));
    }
    return r;
  }

  uint32_t words() const { return words_; }

 private:
  device::EmulatedRuntime runtime_;
  device::Kernel kernel_;
  uint32_t n_;
  uint32_t words_;
  uint32_t blocks_;
  device::StreamHandle stream_ = nullptr;
  DeviceDeltaModel<C, E> model_{};
  exhaustive_cuda::ExBlockWorkSpace<C, E> ws_{};
  uint32_t* order_ = nullptr;
  uint64_t* block_values_ = nullptr;
};

}  // namespace vexo::testing_support
