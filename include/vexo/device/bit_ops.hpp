// Bit helpers for kernel bodies, one definition for the device and the
// host: the hardware's find-first-set on a device, the compiler builtin
// elsewhere.
#pragma once

#include <cstdint>

#include "vexo/device/hd.hpp"

namespace vexo::device {

// The number of trailing zero bits of x; x must not be 0.
VEXO_HD inline uint32_t count_trailing_zeros(uint64_t x) {
#if defined(__CUDA_ARCH__)
  return static_cast<uint32_t>(__ffsll(static_cast<long long>(x)) - 1);
#else
  return static_cast<uint32_t>(__builtin_ctzll(x));
#endif
}

}  // namespace vexo::device
