// HostToDeviceQueue, the device side of the target rings (seven device
// pointers inside the work space): pool j's s-th target (s from 1) sits in
// entry j*S + (s-1) mod S of the records and words, and produced[j] counts
// the targets the host has completely written for pool j.
#pragma once

#include <cstdint>

#include "solvers/vexo_kiln/host_to_device_attr.hpp"

namespace vexo::kiln {

struct HostToDeviceQueue {
  HostToDeviceAttr* targets;     // Pd * S records
  uint64_t* target_words;        // Pd * S * w words
  uint64_t* produced;            // Pd counters
  uint64_t* consumed;            // Pd, the kernel's own
  uint32_t* pool_words;          // Pd, the kernel's own
  HostToDeviceAttr* block_targets;  // B, the target each block works on
  uint64_t* block_target_words;     // B * w
};

static_assert(sizeof(HostToDeviceQueue) == 56);

}  // namespace vexo::kiln
