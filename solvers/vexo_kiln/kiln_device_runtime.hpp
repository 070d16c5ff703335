// The seam between the Kiln plug-in's device singleton and the CUDA runtime:
// how many devices there are and what each one is. This build talks to no
// driver, so it finds no device, silently; a device query past the count
// is a caller's error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexo::kiln {

// The properties of one device that the plug-in reads.
struct KilnDeviceProp {
  std::string name;
  int multiprocessor_count = 0;
  int major = 0;
  int minor = 0;
  uint64_t total_global_mem = 0;
};

inline int runtime_device_count() { return 0; }

inline KilnDeviceProp runtime_device_prop(int device) {
  throw std::out_of_range("KilnInitImpl: no device " + std::to_string(device));
}

}  // namespace vexo::kiln
