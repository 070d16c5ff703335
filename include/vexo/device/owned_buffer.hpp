// OwnedBuffer<T, Space>: owns `count` values of T in one memory space,
// released on destruction: DeviceBuffer<T> in the current device's memory
// (also stream-ordered), PinnedBuffer<T> in page-locked host memory for
// asynchronous copies. The caller selects the device before creating or
// releasing a device buffer. Runtime failures take the CUDA error path.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

struct DeviceMemory {
  static void* allocate(Runtime& runtime, size_t bytes) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc(&p, bytes));
    return p;
  }
  static void release(Runtime& runtime, void* p) { VEXO_CUDA_CHECK(runtime, free(p)); }
};

struct PinnedMemory {
  static void* allocate(Runtime& runtime, size_t bytes) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc_host(&p, bytes));
    return p;
  }
  static void release(Runtime& runtime, void* p) { VEXO_CUDA_CHECK(runtime, free_host(p)); }
};

template <class T, class Space>
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  OwnedBuffer(Runtime& runtime, size_t count)
      : runtime_(&runtime), ptr_(static_cast<T*>(Space::allocate(runtime, count * sizeof(T)))), count_(count) {}
  // Stream-ordered device allocation: usable by work queued on `stream` after it.
  OwnedBuffer(Runtime& runtime, size_t count, StreamHandle stream)
    requires std::is_same_v<Space, DeviceMemory>
      : runtime_(&runtime), count_(count) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc_async(&p, count * sizeof(T), stream));
    ptr_ = static_cast<T*>(p);
  }
  OwnedBuffer(OwnedBuffer&& other) noexcept
      : runtime_(other.runtime_), ptr_(std::exchange(other.ptr_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  OwnedBuffer& operator=(OwnedBuffer&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = other.runtime_;
      ptr_ = std::exchange(other.ptr_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() { reset(); }

  T* get() const { return ptr_; }
  // Host-side element access; only meaningful for page-locked memory.
  T& operator[](size_t i) const { return ptr_[i]; }
  size_t size() const { return count_; }
  size_t bytes() const { return count_ * sizeof(T); }

  void reset() {
    if (ptr_ != nullptr) Space::release(*runtime_, ptr_);
    ptr_ = nullptr;
    count_ = 0;
  }

 private:
  Runtime* runtime_ = nullptr;
  T* ptr_ = nullptr;
  size_t count_ = 0;
};

template <class T>
using DeviceBuffer = OwnedBuffer<T, DeviceMemory>;
template <class T>
using PinnedBuffer = OwnedBuffer<T, PinnedMemory>;

}  // namespace vexo::device
