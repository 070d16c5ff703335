// HostToDeviceAttr, the 24-byte record of one target as the host sends it to
// the kernel (a format shared with the device code, checked below), and the
// process-wide counter from which every target made on the host takes its id.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "solvers/vexo_kiln/ga_type.hpp"

namespace vexo::kiln {

struct HostToDeviceAttr {
  uint64_t id;  // in the device ring: the pool's sequence number of the target
  uint32_t phase;
  GAType ga_type;
  uint8_t pad0[3];
  uint32_t mode;  // 0 pos_min, 1 cyclic_min
  uint8_t half;
  uint8_t reserved;  // always 0
  uint8_t pad1[2];

  // Takes the next id in one atomic step; shared by all host threads.
  static uint64_t next_id() { return id_counter_.fetch_add(1, std::memory_order_relaxed); }

  inline static std::atomic<uint64_t> id_counter_{0};
};

static_assert(sizeof(HostToDeviceAttr) == 24);
static_assert(offsetof(HostToDeviceAttr, phase) == 8 && offsetof(HostToDeviceAttr, ga_type) == 12 &&
              offsetof(HostToDeviceAttr, mode) == 16 && offsetof(HostToDeviceAttr, half) == 20 &&
              offsetof(HostToDeviceAttr, reserved) == 21);

}  // namespace vexo::kiln
