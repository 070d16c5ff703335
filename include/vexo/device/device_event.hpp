// DeviceEvent: owns an event without timing, destroyed on destruction.
// done() tells whether the work queued before the last record has finished;
// any answer but "finished" or "not yet" takes the CUDA error path.
#pragma once

#include <utility>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

class DeviceEvent {
 public:
  DeviceEvent() = default;
  explicit DeviceEvent(Runtime& runtime) : runtime_(&runtime) { VEXO_CUDA_CHECK(runtime, event_create(&event_)); }
  DeviceEvent(DeviceEvent&& other) noexcept : runtime_(other.runtime_), event_(std::exchange(other.event_, nullptr)) {}
  DeviceEvent& operator=(DeviceEvent&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = other.runtime_;
      event_ = std::exchange(other.event_, nullptr);
    }
    return *this;
  }
  DeviceEvent(const DeviceEvent&) = delete;
  DeviceEvent& operator=(const DeviceEvent&) = delete;
  ~DeviceEvent() { reset(); }

  EventHandle get() const { return event_; }
  void record(StreamHandle stream) const { VEXO_CUDA_CHECK(*runtime_, event_record(event_, stream)); }
  bool done() const {
    const Status status = runtime_->event_query(event_);
    if (status == kErrorNotReady) return false;
    check(*runtime_, status, __FILE__, __LINE__);
    return true;
  }

  void reset() {
    if (event_ != nullptr) VEXO_CUDA_CHECK(*runtime_, event_destroy(event_));
    event_ = nullptr;
  }

 private:
  Runtime* runtime_ = nullptr;
  EventHandle event_ = nullptr;
};

}  // namespace vexo::device
