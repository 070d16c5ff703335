// KilnInitImpl, the process-wide device singleton: the device count, asked
// once on first use through the runtime seam, and per device a property
// record fetched on the first request for that device. Each entry has its
// own once-flag, so concurrent first requests fetch a device's properties
// exactly once. A runtime without driver or device leaves the count at 0,
// silently.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "vexo/device/process_runtime.hpp"
#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

class KilnInitImpl {
 public:
  // Made on the first call over the process's runtime; thread-safe.
  static KilnInitImpl& instance() {
    static KilnInitImpl singleton(device::process_runtime());
    return singleton;
  }

  // The count query's status is not tested: a failing runtime leaves the
  // count untouched, so it stays 0.
  explicit KilnInitImpl(device::Runtime& runtime) : runtime_(runtime) {
    int count = 0;
    runtime_.get_device_count(&count);
    count_ = count > 0 ? count : 0;
    entries_ = std::make_unique<Entry[]>(count_);
  }

  KilnInitImpl(const KilnInitImpl&) = delete;
  KilnInitImpl& operator=(const KilnInitImpl&) = delete;

  int device_count() const { return count_; }

  // The cached properties of `device`, which must be below the count.
  const device::DeviceProps& device_prop(int device) {
    if (device < 0 || device >= count_) {
      throw std::out_of_range("KilnInitImpl: device " + std::to_string(device) + " of " + std::to_string(count_));
    }
    Entry& e = entries_[device];
    std::call_once(e.once, [&] { VEXO_CUDA_CHECK(runtime_, get_device_properties(&e.prop, device)); });
    return e.prop;
  }

 private:
  struct Entry {
    std::once_flag once;
    device::DeviceProps prop;
  };

  device::Runtime& runtime_;
  int count_ = 0;
  std::unique_ptr<Entry[]> entries_;
};

}  // namespace vexo::kiln
