// EnergySnapshot: a copy of a shared energy that other threads read without
// the owner's lock and always see whole. Energies of up to 64 bits are one
// atomic; a 128-bit energy (whose atomic is not lock-free) is two 64-bit
// halves behind a sequence number that is odd while a store is in progress,
// and a reader retries until it sees the same even number around its read.
// An unbounded energy owns its limbs, so its copy is taken under a mutex of
// its own. Stores come from one writer at a time (under the owner's mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vexo/energy.hpp"

namespace vexo::kiln {

template <class E>
class EnergySnapshot {
 public:
  explicit EnergySnapshot(E e = E(0)) : value_(e) {}
  void store(E e) { value_.store(e, std::memory_order_release); }
  E load() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<E> value_;
};

template <>
class EnergySnapshot<__int128> {
 public:
  explicit EnergySnapshot(__int128 e = 0) { store(e); }

  // The odd number is published before either half (the halves' release
  // stores keep it ahead of them), the even one after both.
  void store(__int128 e) {
    const auto u = static_cast<unsigned __int128>(e);
    const uint64_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    lo_.store(static_cast<uint64_t>(u), std::memory_order_release);
    hi_.store(static_cast<uint64_t>(u >> 64), std::memory_order_release);
    seq_.store(s + 2, std::memory_order_release);
  }

  // A half read from a store that began after s1 synchronises with it, so
  // the second read of the number sees that store's odd number or later.
  __int128 load() const {
    for (;;) {
      const uint64_t s1 = seq_.load(std::memory_order_acquire);
      const uint64_t lo = lo_.load(std::memory_order_acquire);
      const uint64_t hi = hi_.load(std::memory_order_acquire);
      const uint64_t s2 = seq_.load(std::memory_order_relaxed);
      if (s1 == s2 && (s1 & 1) == 0) {
        return static_cast<__int128>((static_cast<unsigned __int128>(hi) << 64) | lo);
      }
    }
  }

 private:
  std::atomic<uint64_t> seq_{0};
  std::atomic<uint64_t> lo_{0};
  std::atomic<uint64_t> hi_{0};
};

template <>
class EnergySnapshot<energy_t> {
 public:
  explicit EnergySnapshot(const energy_t& e = energy_t(0)) : value_(e) {}
  void store(const energy_t& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = e;
  }
  energy_t load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  energy_t value_;
};

}  // namespace vexo::kiln
