// DeviceStream: owns a non-blocking stream of the device current at its
// creation, destroyed (after its queued work) on destruction. Runtime
// failures take the CUDA error path.
#pragma once

#include <utility>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

class DeviceStream {
 public:
  DeviceStream() = default;
  explicit DeviceStream(Runtime& runtime) : runtime_(&runtime) {
    VEXO_CUDA_CHECK(runtime, stream_create_non_blocking(&stream_));
  }
  DeviceStream(DeviceStream&& other) noexcept
      : runtime_(other.runtime_), stream_(std::exchange(other.stream_, nullptr)) {}
  DeviceStream& operator=(DeviceStream&& other) noexcept {
    if (this != &other) {
      reset();
      runtime_ = other.runtime_;
      stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
  }
  DeviceStream(const DeviceStream&) = delete;
  DeviceStream& operator=(const DeviceStream&) = delete;
  ~DeviceStream() { reset(); }

  StreamHandle get() const { return stream_; }
  void synchronize() const { VEXO_CUDA_CHECK(*runtime_, stream_synchronize(stream_)); }

  void reset() {
    if (stream_ != nullptr) VEXO_CUDA_CHECK(*runtime_, stream_destroy(stream_));
    stream_ = nullptr;
  }

 private:
  Runtime* runtime_ = nullptr;
  StreamHandle stream_ = nullptr;
};

}  // namespace vexo::device
