// Device discovery and the chunk split of the exhaustive GPU search. A device
// counts only when the build carries code for it (usable_devices.hpp); a
// failed count query means no device. The split
// aims at four times the blocks all devices keep resident, as a power of two
// of at most 2^20 chunks that leaves at least ten free positions.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/device/runtime.hpp"
#include "vexo/device/usable_devices.hpp"

namespace vexo::exhaustive_cuda {

// Dynamic shared memory a launch of variants 1 and 3 asks for: 64 threads
// times n energies, only for models with terms of degree 3 or more.
template <class E>
uint64_t dynamic_shared_bytes(uint32_t n, uint32_t degree_count) {
  return degree_count > 2 ? uint64_t{64} * n * sizeof(E) : 0;
}

// What a device can give a launch that wants `wanted` bytes: all of it up to
// the default per-block limit, up to the opt-in limit after opting in, and
// none beyond (the kernel then works without it).
inline uint64_t usable_shared_bytes(const device::DeviceProps& props, uint64_t wanted) {
  return wanted <= props.shared_mem_per_block_optin || wanted <= props.shared_mem_per_block ? wanted : 0;
}

// Blocks one device keeps resident: an occupancy of 0 counts as 1 per
// multiprocessor.
inline uint64_t resident_blocks(const device::DeviceProps& props, int occupancy) {
  return uint64_t(props.multiprocessor_count) * uint64_t(occupancy > 0 ? occupancy : 1);
}

// Prefix bits e for `capacity` resident blocks over all devices.
inline uint32_t prefix_bits_for_capacity(uint32_t n, uint64_t capacity) {
  const uint32_t q = static_cast<uint32_t>(4 * capacity);
  if (q == 0 || n == 10) return 0;
  // n - 10 wraps for n < 10, so that stop never applies there.
  for (uint32_t e = 1;; ++e) {
    if ((uint64_t{1} << e) >= q || e == n - 10 || e == 20) return e;
  }
}

// The clamp every caller applies: e below n, and at least 8.
inline uint32_t clamp_prefix_bits(uint32_t e, uint32_t n) {
  if (e >= n) e = n > 0 ? n - 1 : 0;
  return e < 8 ? 8 : e;
}

// The devices that carry this build's code; shared with the Kiln plug-in.
using device::usable_devices;

inline bool excuda_available(device::Runtime& runtime, const device::Kernel& kernel) {
  return !usable_devices(runtime, kernel, false).empty();
}

// The prefix bits for the GPU split, before the callers' clamp; 8 with no
// usable device. Never fails: a device whose queries fail adds its
// multiprocessors alone.
template <class E>
uint32_t excuda_parallel_param(device::Runtime& runtime, const device::Kernel& kernel, uint32_t n,
                               uint32_t degree_count) {
  const std::vector<int> devices = usable_devices(runtime, kernel, false);
  if (devices.empty()) return 8;
  const uint64_t wanted = dynamic_shared_bytes<E>(n, degree_count);
  uint64_t capacity = 0;
  for (int i : devices) {
    device::DeviceProps props;
    if (runtime.set_device(i) != device::kSuccess || runtime.get_device_properties(&props, i) != device::kSuccess) {
      continue;
    }
    const uint64_t shared = usable_shared_bytes(props, wanted);
    if (shared > props.shared_mem_per_block) runtime.func_set_max_dynamic_shared(kernel, static_cast<int>(shared));
    int occupancy = 0;
    runtime.occupancy_max_active_blocks(&occupancy, kernel, 64, shared);
    capacity += resident_blocks(props, occupancy);
  }
  return prefix_bits_for_capacity(n, capacity);
}

}  // namespace vexo::exhaustive_cuda
