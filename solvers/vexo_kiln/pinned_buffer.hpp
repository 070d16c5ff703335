// PinnedBuffer<T>: page-locked host memory for count values of a trivially
// copyable T, taken from the runtime seam (cudaMallocHost, or cudaHostAlloc
// with flags 0) and given back in its destructor. The values start
// value-initialised (zero) unless the owner fills them.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

template <class T>
class PinnedBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  enum class Source { kMallocHost, kHostAlloc };

  PinnedBuffer(device::Runtime& runtime, size_t count, Source source = Source::kMallocHost)
      : runtime_(runtime), count_(count) {
    if (count > ~size_t{0} / sizeof(T)) throw std::length_error("PinnedBuffer: size overflows");
    void* p = nullptr;
    if (source == Source::kMallocHost) {
      VEXO_CUDA_CHECK(runtime, malloc_host(&p, count * sizeof(T)));
    } else {
      VEXO_CUDA_CHECK(runtime, host_alloc(&p, count * sizeof(T), 0));
    }
    data_ = static_cast<T*>(p);
    std::uninitialized_value_construct_n(data_, count);
  }
  ~PinnedBuffer() {
    if (data_ != nullptr) VEXO_CUDA_CHECK(runtime_, free_host(data_));
  }
  PinnedBuffer(const PinnedBuffer&) = delete;
  PinnedBuffer& operator=(const PinnedBuffer&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return count_; }

 private:
  device::Runtime& runtime_;
  size_t count_;
  T* data_ = nullptr;
};

}  // namespace vexo::kiln
