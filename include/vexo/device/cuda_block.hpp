// The device layer on a CUDA device: one thread of a one-dimensional block.
// Kernel bodies are VEXO_HD templates over this type and EmuThread (its CPU
// emulation), which offer the same members: indices, the block barrier,
// dynamic and static shared memory, the clock, and device-scope atomics with
// acquire/release loads and stores. Only nvcc sees this file's contents.
#pragma once

#include "vexo/device/hd.hpp"

#if defined(__CUDACC__)

#include <cstddef>
#include <cstdint>
#include <cuda/atomic>

extern __shared__ __align__(16) unsigned char vexo_dynamic_shared_memory[];

namespace vexo::device {

class CudaBlock {
 public:
  __device__ unsigned thread_index() const { return threadIdx.x; }
  __device__ unsigned block_index() const { return blockIdx.x; }
  __device__ unsigned block_dim() const { return blockDim.x; }
  __device__ unsigned grid_dim() const { return gridDim.x; }
  __device__ void sync_block() { __syncthreads(); }
  // Read tallies exist only in the emulation; here they compile to nothing.
  __device__ void count_reads(uint64_t) const {}

  // The launch's dynamic shared memory, 16-byte aligned, and its size as the
  // hardware reports it (a launch may give none).
  __device__ void* dynamic_shared() const { return vexo_dynamic_shared_memory; }
  __device__ size_t dynamic_shared_bytes() const {
    uint32_t bytes;
    asm volatile("mov.u32 %0, %%dynamic_smem_size;" : "=r"(bytes));
    return bytes;
  }

  // N values of T in the block's static shared memory, one array per Tag;
  // T must be trivially constructible, and the contents start undefined.
  template <class Tag, class T, size_t N>
  __device__ T* static_shared() {
    __shared__ T values[N];
    return values;
  }

  __device__ uint64_t clock() const { return static_cast<uint64_t>(clock64()); }

  template <class T>
  __device__ static T atomic_add(T* p, T v) {
    return ref(p).fetch_add(v, cuda::std::memory_order_relaxed);
  }
  template <class T>
  __device__ static T atomic_min(T* p, T v) {
    return ref(p).fetch_min(v, cuda::std::memory_order_relaxed);
  }
  template <class T>
  __device__ static T atomic_max(T* p, T v) {
    return ref(p).fetch_max(v, cuda::std::memory_order_relaxed);
  }
  template <class T>
  __device__ static T atomic_exchange(T* p, T v) {
    return ref(p).exchange(v, cuda::std::memory_order_acq_rel);
  }
  // Returns the value found; the swap happened when it equals `expected`.
  template <class T>
  __device__ static T atomic_cas(T* p, T expected, T desired) {
    ref(p).compare_exchange_strong(expected, desired, cuda::std::memory_order_acq_rel);
    return expected;
  }
  template <class T>
  __device__ static T load_acquire(const T* p) {
    return ref(const_cast<T*>(p)).load(cuda::std::memory_order_acquire);
  }
  template <class T>
  __device__ static void store_release(T* p, T v) {
    ref(p).store(v, cuda::std::memory_order_release);
  }
  template <class T>
  __device__ static T load_relaxed(const T* p) {
    return ref(const_cast<T*>(p)).load(cuda::std::memory_order_relaxed);
  }
  template <class T>
  __device__ static void store_relaxed(T* p, T v) {
    ref(p).store(v, cuda::std::memory_order_relaxed);
  }
  __device__ static void fence() { cuda::atomic_thread_fence(cuda::std::memory_order_seq_cst, cuda::thread_scope_device); }

 private:
  template <class T>
  __device__ static cuda::atomic_ref<T, cuda::thread_scope_device> ref(T* p) {
    return cuda::atomic_ref<T, cuda::thread_scope_device>(*p);
  }
};

}  // namespace vexo::device

#endif
