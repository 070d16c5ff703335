// The exhaustive search kernel as the host sees it: its first argument, the
// walk slice a launch covers, and the runtime's handle on it (the __global__
// entry in builds with nvcc, the host emulation for emulated devices). The
// context and the search driver query and launch it only through this
// handle.
#pragma once

#include <cstdint>

#include "vexo/device/hd.hpp"
#include "vexo/device/runtime.hpp"

namespace vexo::exhaustive_cuda {

struct ExDeviceVars {
  uint32_t var_count;
  uint32_t words;  // (var_count + 63) / 64
};
static_assert(sizeof(ExDeviceVars) == 8);

// Threads per block of every launch.
inline constexpr unsigned kBlockSize = 64;
// The widest chunk a launch walks completely: each thread walks at most 64
// positions (its walk is a 64-bit word), the 6 above them split the block's
// threads. The driver launches no wider chunk.
inline constexpr uint32_t kMaxLaunchFreeCount = 70;
// The free positions a block's threads split between them: the top
// kMaxThreadSplitBits free positions hold the thread index's Gray code.
inline constexpr uint32_t kMaxThreadSplitBits = 6;

// Split bits for f free positions and block_dim threads: one per doubling
// of the threads, at most kMaxThreadSplitBits and at most f.
VEXO_HD inline uint32_t thread_split_bits(uint32_t f, uint32_t block_dim) {
  uint32_t split = 0;
  while (split < kMaxThreadSplitBits && split < f && (2u << split) <= block_dim) ++split;
  return split;
}

// The last step of a walk over w positions: 2^w - 1 (all ones for w = 64).
VEXO_HD inline uint64_t last_walk_step(uint32_t w) {
  return w >= 64 ? ~uint64_t{0} : (uint64_t{1} << w) - 1;
}

// The steps first ... last (inclusive) of every thread's Gray walk that
// one launch covers. A launch thus walks a bounded slice of its chunks, and
// the driver launches the same chunks again for the next slice, so a
// reached target ends a device's search after one slice, not after a walk
// of up to 2^64 steps. The driver writes it to the device before each
// launch, in the work space's first reserved word; a launch without it
// walks its chunks whole.
struct WalkSlice {
  uint64_t first;
  uint64_t last;
};
static_assert(sizeof(WalkSlice) == 16);

// Steps per thread and launch: 2^18, so that a block of 64 threads walks
// at most 2^24 assignments between two stop tests of the driver.
inline constexpr uint32_t kWalkSliceBits = 18;

#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
// The host stub of the __global__ kernel for <C, E>, built for the engines
// of the build's variant (exhaustive_search_kernel.cu).
template <class C, class E>
const void* exhaustive_search_kernel_entry();
#endif

template <class C, class E>
device::Kernel exhaustive_search_kernel_ref() {
  device::Kernel kernel;
#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
  kernel.entry = exhaustive_search_kernel_entry<C, E>();
#endif
  kernel.name = "exhaustive_search_kernel";
  return kernel;
}

}  // namespace vexo::exhaustive_cuda
