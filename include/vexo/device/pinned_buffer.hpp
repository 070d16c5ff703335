// PinnedBuffer<T>: owns `count` values of T in page-locked host memory (for
// asynchronous copies), released on destruction. Runtime failures take the
// CUDA error path.
#pragma once

#include <cstddef>
#include <utility>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

// Owns a page-locked host array of `count` values of T, taken from the runtime's malloc_host and
// given back through free_host on reset or destruction. Moves hand the pointer and count over and
// leave the source empty, so each allocation is freed once; copies are deleted.
template <class T>
class PinnedBuffer {
 public:
  PinnedBuffer() = default;
  // runtime_ is kept so that reset() frees through the same runtime that allocated.
  PinnedBuffer(Runtime& runtime, size_t count) : runtime_(&runtime), count_(count) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(runtime, malloc_host(&p, count * sizeof(T)));
    ptr_ = static_cast<T*>(p);
  }
  PinnedBuffer(PinnedBuffer&& other) noexcept
      : runtime_(other.runtime_), ptr_(std::exchange(other.ptr_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  // The self-move check keeps reset() from freeing the memory this buffer is about to adopt.
  PinnedBuffer& operator=(PinnedBuffer&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = other.runtime_;
      ptr_ = std::exchange(other.ptr_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  PinnedBuffer(const PinnedBuffer&) = delete;
  PinnedBuffer& operator=(const PinnedBuffer&) = delete;
  ~PinnedBuffer() { reset(); }

  T* get() const { return ptr_; }
  // There is no bounds check; i must be below size().
  T& operator[](size_t i) const { return ptr_[i]; }
  size_t size() const { return count_; }

  // A second call, or a call on an empty or moved-from buffer, frees nothing because ptr_ is
  // already null.
  void reset() {
    if (ptr_ != nullptr) VEXO_CUDA_CHECK(*runtime_, free_host(ptr_));
    ptr_ = nullptr;
    count_ = 0;
  }

 private:
  Runtime* runtime_ = nullptr;
  T* ptr_ = nullptr;
  size_t count_ = 0;
};

}  // namespace vexo::device
