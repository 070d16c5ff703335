// The devices a build can run a kernel on. A device counts only when the
// build carries code for it: the kernel's attribute query succeeds there (a
// device without an image for this build answers "no kernel image" or
// "invalid device function"). A failed count query means no device.
#pragma once

#include <vector>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

inline bool is_missing_image(Status status) {
  return status == kErrorNoKernelImage || status == kErrorInvalidDeviceFunction;
}

// Indices of the devices that can run `kernel`, in ascending order. With
// `checked` set, a failure other than a missing image takes the CUDA error
// path; otherwise any failure only drops the device. Leaves the last device
// asked about current.
inline std::vector<int> usable_devices(Runtime& runtime, const Kernel& kernel, bool checked) {
  int count = 0;
  if (runtime.get_device_count(&count) != kSuccess) return {};
  std::vector<int> usable;
  for (int i = 0; i < count; ++i) {
    Status status = runtime.set_device(i);
    if (status == kSuccess) {
      FuncAttributes attributes;
      status = runtime.func_get_attributes(&attributes, kernel);
      if (status == kSuccess) {
        usable.push_back(i);
        continue;
      }
    }
    if (checked && !is_missing_image(status)) fail(runtime, status, __FILE__, __LINE__);
  }
  return usable;
}

}  // namespace vexo::device
