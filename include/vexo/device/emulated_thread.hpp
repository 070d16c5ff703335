// The device layer's CPU emulation: EmuThread is one emulated device thread,
// a real std::thread of a block team (emulated_grid.hpp). It offers the
// members of CudaBlock with host means: a std::barrier per block, per-block
// shared memory buffers, the steady clock, and std::atomic_ref atomics, so
// kernel bodies written once run here unchanged and race detectors see
// their synchronisation. The emulation alone also tallies the model reads
// a kernel reports (count_reads), so benchmarks can weigh its work per step.
#pragma once

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vexo::device {

// Model reads reported by every emulated thread that has finished its part
// of a launch, summed over the process.
inline std::atomic<uint64_t>& emulated_read_count() {
  static std::atomic<uint64_t> count{0};
  return count;
}

// State one block's threads share; a team reuses it for block after block.
struct EmulatedBlockState {
  // The largest value a block reduction takes.
  static constexpr size_t kReduceSlotBytes = 64;

  explicit EmulatedBlockState(unsigned threads, size_t dynamic_bytes)
      : barrier(threads),
        dynamic_bytes(dynamic_bytes),
        dynamic(new (std::align_val_t{16}) unsigned char[dynamic_bytes + 1]),
        reduce_slots(new (std::align_val_t{16}) unsigned char[(size_t{threads} + 32) * kReduceSlotBytes]) {}

  struct AlignedDelete {
    void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{16}); }
  };

  std::barrier<> barrier;
  size_t dynamic_bytes;
  std::unique_ptr<unsigned char[], AlignedDelete> dynamic;
  // One slot per thread, then one per warp of 32, for reduce().
  std::unique_ptr<unsigned char[], AlignedDelete> reduce_slots;
  unsigned block_index = 0;  // written by the team leader between barriers
  std::mutex static_mutex;
  std::unordered_map<const void*, std::unique_ptr<unsigned char[], AlignedDelete>> static_arrays;
};

class EmuThread {
 public:
  EmuThread(EmulatedBlockState& block, unsigned thread_index, unsigned block_dim, unsigned grid_dim)
      : block_(&block), thread_index_(thread_index), block_dim_(block_dim), grid_dim_(grid_dim) {}

  unsigned thread_index() const { return thread_index_; }
  unsigned block_index() const { return block_->block_index; }
  unsigned block_dim() const { return block_dim_; }
  unsigned grid_dim() const { return grid_dim_; }
  void sync_block() { block_->barrier.arrive_and_wait(); }

  // Tallies k model reads of this thread; the sum joins
  // emulated_read_count() when the thread leaves the launch.
  void count_reads(uint64_t k) { reads_ += k; }
  uint64_t reads() const { return reads_; }

  // The block reduction of CudaBlock in the same two barriers: each thread
  // leaves its value in a slot, the first thread of every 32 combines its
  // group as a warp would, and every thread combines the group results.
  // `combine` must be associative and commutative; Tag names the slots on
  // a device and is not needed here.
  template <class Tag, class T, class Combine>
  T reduce(T value, Combine combine) {
    static_assert(sizeof(T) <= EmulatedBlockState::kReduceSlotBytes && alignof(T) <= 16);
    // The group results sit past every thread's slot of any value type, so
    // a thread that starts the next reduction (of another type, perhaps)
    // cannot overwrite a group result that others are still reading.
    unsigned char* base = block_->reduce_slots.get();
    T* slots = reinterpret_cast<T*>(base);
    T* groups = reinterpret_cast<T*>(base + size_t{block_dim_} * EmulatedBlockState::kReduceSlotBytes);
    slots[thread_index_] = value;
    sync_block();
    if (thread_index_ % 32 == 0) {
      T group = slots[thread_index_];
      const unsigned end = std::min(thread_index_ + 32, block_dim_);
      for (unsigned i = thread_index_ + 1; i < end; ++i) group = combine(group, slots[i]);
      groups[thread_index_ / 32] = group;
    }
    sync_block();
    T result = groups[0];
    const unsigned count = (block_dim_ + 31) / 32;
    for (unsigned g = 1; g < count; ++g) result = combine(result, groups[g]);
    return result;
  }

  void* dynamic_shared() const { return block_->dynamic.get(); }
  size_t dynamic_shared_bytes() const { return block_->dynamic_bytes; }

  template <class Tag, class T, size_t N>
  T* static_shared() {
    std::lock_guard<std::mutex> lock(block_->static_mutex);
    auto& slot = block_->static_arrays[&key<Tag, T, N>];
    if (!slot) {
      slot.reset(new (std::align_val_t{16}) unsigned char[std::max<size_t>(sizeof(T) * N, 1)]());
    }
    return reinterpret_cast<T*>(slot.get());
  }

  uint64_t clock() const {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  template <class T>
  static T atomic_add(T* p, T v) {
    return std::atomic_ref<T>(*p).fetch_add(v, std::memory_order_relaxed);
  }
  template <class T>
  static T atomic_min(T* p, T v) {
    std::atomic_ref<T> a(*p);
    T old = a.load(std::memory_order_relaxed);
    while (v < old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
    return old;
  }
  template <class T>
  static T atomic_max(T* p, T v) {
    std::atomic_ref<T> a(*p);
    T old = a.load(std::memory_order_relaxed);
    while (old < v && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {
    }
    return old;
  }
  template <class T>
  static T atomic_exchange(T* p, T v) {
    return std::atomic_ref<T>(*p).exchange(v, std::memory_order_acq_rel);
  }
  template <class T>
  static T atomic_cas(T* p, T expected, T desired) {
    std::atomic_ref<T>(*p).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
    return expected;
  }
  template <class T>
  static T load_acquire(const T* p) {
    return std::atomic_ref<T>(*const_cast<T*>(p)).load(std::memory_order_acquire);
  }
  template <class T>
  static void store_release(T* p, T v) {
    std::atomic_ref<T>(*p).store(v, std::memory_order_release);
  }
  template <class T>
  static T load_relaxed(const T* p) {
    return std::atomic_ref<T>(*const_cast<T*>(p)).load(std::memory_order_relaxed);
  }
  template <class T>
  static void store_relaxed(T* p, T v) {
    std::atomic_ref<T>(*p).store(v, std::memory_order_relaxed);
  }
  static void fence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

 private:
  template <class Tag, class T, size_t N>
  static inline const char key = 0;

  EmulatedBlockState* block_;
  unsigned thread_index_;
  unsigned block_dim_;
  unsigned grid_dim_;
  uint64_t reads_ = 0;
};

}  // namespace vexo::device
