// KilnInitImpl, the process-wide device singleton: the device count, asked
// once on first use, and per device a property record fetched on the first
// request for that device. Each entry has its own once-flag, so concurrent
// first requests fetch a device's properties exactly once.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "solvers/vexo_kiln/kiln_device_runtime.hpp"

namespace vexo::kiln {

class KilnInitImpl {
 public:
  // Made on the first call; thread-safe (function-local static).
  static KilnInitImpl& instance() {
    static KilnInitImpl singleton(runtime_device_count());
    return singleton;
  }

  int device_count() const { return count_; }

  // The cached properties of `device`, which must be below the count.
  const KilnDeviceProp& device_prop(int device) {
    if (device < 0 || device >= count_) {
      throw std::out_of_range("KilnInitImpl: device " + std::to_string(device) + " of " + std::to_string(count_));
    }
    Entry& e = entries_[device];
    std::call_once(e.once, [&] { e.prop = runtime_device_prop(device); });
    return e.prop;
  }

  KilnInitImpl(const KilnInitImpl&) = delete;
  KilnInitImpl& operator=(const KilnInitImpl&) = delete;

 private:
  struct Entry {
    std::once_flag once;
    KilnDeviceProp prop;
  };

  // A failing runtime reports a negative count; that means no device.
  explicit KilnInitImpl(int count) : count_(count > 0 ? count : 0), entries_(std::make_unique<Entry[]>(count_)) {}

  const int count_;
  std::unique_ptr<Entry[]> entries_;
};

}  // namespace vexo::kiln
