// DeviceToHostQueue, the device side of the result ring (four device
// pointers inside the work space): the kernel writes its r-th result (r from
// 1) into slot (r-1) mod ST, record and words first, then stamps[slot] = r.
#pragma once

#include <cstdint>

#include "solvers/vexo_kiln/device_to_host_attr.hpp"

namespace vexo::kiln {

template <class E>
struct DeviceToHostQueue {
  uint64_t* stamps;                // ST; 0: nothing written yet
  DeviceToHostAttr<E>* records;    // ST
  uint64_t* words;                 // ST * w
  uint64_t* count;                 // 1, the kernel's own
};

static_assert(sizeof(DeviceToHostQueue<__int128>) == 32 && sizeof(DeviceToHostQueue<int32_t>) == 32);

}  // namespace vexo::kiln
