// The device layer on a CUDA device: one thread of a one-dimensional block.
// Kernel bodies are VEXO_HD templates over this type and EmuThread (its CPU
// emulation), which offer the same members: indices, the block barrier,
// a block-wide reduction, dynamic and static shared memory, the clock, and
// device-scope atomics with acquire/release loads and stores. Only nvcc sees this file's contents.
#pragma once

#include "vexo/device/hd.hpp"

#if defined(__CUDACC__)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cuda/atomic>

extern __shared__ __align__(16) unsigned char vexo_dynamic_shared_memory[];

namespace vexo::device {

class CudaBlock {
 public:
  // Both indices are read afresh at every use (volatile), so the compiler
  // does not hoist what is computed from them (lane masks, per-block
  // addresses) out of long loops, where holding them would spill.
  __device__ unsigned thread_index() const {
    unsigned t;
    asm volatile("mov.u32 %0, %%tid.x;" : "=r"(t));
    return t;
  }
  __device__ unsigned block_index() const {
    unsigned b;
    asm volatile("mov.u32 %0, %%ctaid.x;" : "=r"(b));
    return b;
  }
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

  // Combines every thread's value with `combine` (associative and
  // commutative) and hands the block's result to every thread: shuffles
  // within each warp, then one round across the warps through Tag's shared
  // slots. Every thread of the block calls it; it passes two barriers, and
  // the second also keeps a later call from overwriting slots still read.
  template <class Tag, class T, class Combine>
  __device__ T reduce(T value, Combine combine) {
    T* slots = static_shared<Tag, T, 33>();
    // The thread index is read here, not hoisted: otherwise the compiler
    // keeps the lane mask and slot addresses live through the caller's
    // whole loop, and they spill.
    const unsigned index = thread_index();
    const unsigned lane = index & 31u;
    const unsigned warp = index >> 5;
    const unsigned warps = (blockDim.x + 31u) >> 5;
    const unsigned rest = blockDim.x - warp * 32u;
    const unsigned lanes = rest < 32u ? rest : 32u;
    value = warp_reduce(value, combine, lane_mask(lanes), lane, lanes);
    if (lane == 0) slots[warp] = value;
    __syncthreads();
    if (warp == 0) {
      value = slots[lane < warps ? lane : 0];
      value = warp_reduce(value, combine, lane_mask(lanes), lane, warps);
      if (lane == 0) slots[32] = value;
    }
    __syncthreads();
    return slots[32];
  }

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
  __device__ static unsigned lane_mask(unsigned lanes) { return lanes >= 32u ? 0xFFFFFFFFu : (1u << lanes) - 1u; }

  // Lane 0 ends with the combination of the values of lanes 0 .. valid-1;
  // values shuffled in from lanes at or past `valid` are never used.
  template <class T, class Combine>
  __device__ static T warp_reduce(T value, Combine combine, unsigned mask, unsigned lane, unsigned valid) {
    for (unsigned offset = 16; offset > 0; offset >>= 1) {
      const T other = shuffle_down(mask, value, offset);
      if (lane + offset < valid) value = combine(value, other);
    }
    return value;
  }

  template <unsigned N>
  struct Words {
    uint32_t w[N];
  };

  // Any trivially copyable value whose size is a multiple of 4, moved as
  // 32-bit words; bit casts keep it in registers.
  template <class T>
  __device__ static T shuffle_down(unsigned mask, const T& value, unsigned offset) {
    static_assert(sizeof(T) % 4 == 0, "shuffled values are whole 32-bit words");
    using W = Words<sizeof(T) / 4>;
    W words = __builtin_bit_cast(W, value);
#pragma unroll
    for (unsigned i = 0; i < sizeof(T) / 4; ++i) words.w[i] = __shfl_down_sync(mask, words.w[i], offset);
    return __builtin_bit_cast(T, words);
  }

  template <class T>
  __device__ static cuda::atomic_ref<T, cuda::thread_scope_device> ref(T* p) {
    return cuda::atomic_ref<T, cuda::thread_scope_device>(*p);
  }
};

}  // namespace vexo::device

#endif
