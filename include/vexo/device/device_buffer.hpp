// DeviceBuffer<T>: owns `count` values of T in one device's memory, freed
// on destruction. The caller selects the device before creating or
// releasing it, as for every device allocation. Runtime failures take the
// CUDA error path.
#pragma once

#include <cstddef>
#include <utility>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

template <class T>
class DeviceBuffer {
 public:
  DeviceBuffer() = default;
  DeviceBuffer(Runtime& runtime, size_t count) : runtime_(&runtime), count_(count) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc(&p, count * sizeof(T)));
    ptr_ = static_cast<T*>(p);
  }
  // Stream-ordered allocation: usable by work queued on `stream` after it.
  DeviceBuffer(Runtime& runtime, size_t count, StreamHandle stream) : runtime_(&runtime), count_(count) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc_async(&p, count * sizeof(T), stream));
    ptr_ = static_cast<T*>(p);
  }
  DeviceBuffer(DeviceBuffer&& other) noexcept
      : runtime_(other.runtime_), ptr_(std::exchange(other.ptr_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  DeviceBuffer& operator=(DeviceBuffer&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = other.runtime_;
      ptr_ = std::exchange(other.ptr_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  DeviceBuffer(const DeviceBuffer&) = delete;
  DeviceBuffer& operator=(const DeviceBuffer&) = delete;
  ~DeviceBuffer() { reset(); }

  T* get() const { return ptr_; }
  size_t size() const { return count_; }
  size_t bytes() const { return count_ * sizeof(T); }

  void reset() {
    if (ptr_ != nullptr) VEXO_CUDA_CHECK(*runtime_, free(ptr_));
    ptr_ = nullptr;
    count_ = 0;
  }

 private:
  Runtime* runtime_ = nullptr;
  T* ptr_ = nullptr;
  size_t count_ = 0;
};

}  // namespace vexo::device
