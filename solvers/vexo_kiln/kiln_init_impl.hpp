// KilnInitImpl, the process-wide device singleton: the devices that carry
// this build's search kernel, found once on first use through the runtime
// seam, and per device a property record fetched on the first request for
// that device. The plug-in numbers its devices 0, 1, ... in the runtime's
// order, skipping devices without an image for the build. Each entry has
// its own once-flag, so concurrent first requests fetch a device's
// properties exactly once. A runtime without driver or device leaves the
// count at 0, silently.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexo/device/process_runtime.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/device/usable_devices.hpp"

namespace vexo::kiln {

class KilnInitImpl {
 public:
  // Made on the first call over the process's runtime and the build's
  // search kernel; thread-safe.
  static KilnInitImpl& instance(const device::Kernel& kernel) {
    static KilnInitImpl singleton(device::process_runtime(), kernel);
    return singleton;
  }

  // No query's status is tested: a failing runtime gives no device, and a
  // device whose queries fail is left out.
  KilnInitImpl(device::Runtime& runtime, const device::Kernel& kernel)
      : runtime_(runtime), ordinals_(device::usable_devices(runtime, kernel, false)),
        count_(static_cast<int>(ordinals_.size())), entries_(std::make_unique<Entry[]>(ordinals_.size())) {}

  KilnInitImpl(const KilnInitImpl&) = delete;
  KilnInitImpl& operator=(const KilnInitImpl&) = delete;

  int device_count() const { return count_; }

  // The runtime's index of the plug-in's device `device`, which must be
  // below the count.
  int ordinal(int device) const {
    check(device);
    return ordinals_[device];
  }

  // The cached properties of `device`, which must be below the count.
  const device::DeviceProps& device_prop(int device) {
    check(device);
    Entry& e = entries_[device];
    std::call_once(e.once, [&] { VEXO_CUDA_CHECK(runtime_, get_device_properties(&e.prop, ordinals_[device])); });
    return e.prop;
  }

 private:
  struct Entry {
    std::once_flag once;
    device::DeviceProps prop;
  };

  void check(int device) const {
    if (device < 0 || device >= count_) {
      throw std::out_of_range("KilnInitImpl: device " + std::to_string(device) + " of " + std::to_string(count_));
    }
  }

  device::Runtime& runtime_;
  const std::vector<int> ordinals_;
  const int count_;
  std::unique_ptr<Entry[]> entries_;
};

}  // namespace vexo::kiln
