// DeviceToHostAttr, the record of one result as the kernel writes it (a
// format shared with the device code): 80 bytes with a 128-bit energy, 64
// with a 64- or 32-bit one, every field at its natural alignment, checked
// below. The largest energy marks a record that was never filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvers/vexo_kiln/ga_type.hpp"

namespace vexo::kiln {

// The largest value of a signed two's-complement energy type; shifting into
// the sign bit is defined since C++20.
template <class E>
inline constexpr E kLargestEnergy = static_cast<E>(~static_cast<E>(static_cast<E>(1) << (sizeof(E) * 8 - 1)));

template <class E>
struct DeviceToHostAttr {
  uint64_t id;
  E energy;
  double time;  // seconds since the kernel began
  uint64_t aux;
  uint32_t popcount;  // variables set to 1
  GAType ga_type;     // of the target the result came from
  uint32_t mode;
  uint32_t pool;  // within the device
  uint32_t reserved;
  uint32_t phase;
  uint8_t half;

  // What the host's result buffer holds before the first read.
  static DeviceToHostAttr empty() {
    DeviceToHostAttr r{};
    r.energy = kLargestEnergy<E>;
    return r;
  }
};

namespace detail {

template <class E>
constexpr bool result_layout_is(size_t energy, size_t size) {
  using R = DeviceToHostAttr<E>;
  const size_t t = energy + (sizeof(E) == 4 ? 8 : sizeof(E));
  return offsetof(R, id) == 0 && offsetof(R, energy) == energy && offsetof(R, time) == t &&
         offsetof(R, aux) == t + 8 && offsetof(R, popcount) == t + 16 && offsetof(R, ga_type) == t + 20 &&
         offsetof(R, mode) == t + 24 && offsetof(R, pool) == t + 28 && offsetof(R, reserved) == t + 32 &&
         offsetof(R, phase) == t + 36 && offsetof(R, half) == t + 40 && sizeof(R) == size;
}

}  // namespace detail

static_assert(detail::result_layout_is<__int128>(16, 80));
static_assert(detail::result_layout_is<int64_t>(8, 64));
static_assert(detail::result_layout_is<int32_t>(8, 64));

}  // namespace vexo::kiln
