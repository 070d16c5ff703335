// The runtime of builds without nvcc: it reports no device, and every other
// call fails the same way, so code that asks for the device count first
// takes its CPU path and never gets further.
#pragma once

#include "vexo/device/runtime.hpp"

namespace vexo::device {

class NoDeviceRuntime final : public Runtime {
 public:
  const char* error_string(Status status) override { return status_text(status); }

  // The count is left untouched, as the real runtime leaves it on failure.
  Status get_device_count(int*) override { return kErrorNoDevice; }
  Status get_device_properties(DeviceProps*, int) override { return kErrorNoDevice; }
  Status set_device(int) override { return kErrorNoDevice; }
  Status get_device(int*) override { return kErrorNoDevice; }
  Status device_synchronize() override { return kErrorNoDevice; }
  Status stream_create_non_blocking(StreamHandle*) override { return kErrorNoDevice; }
  Status stream_destroy(StreamHandle) override { return kErrorNoDevice; }
  Status stream_synchronize(StreamHandle) override { return kErrorNoDevice; }
  Status event_create(EventHandle*) override { return kErrorNoDevice; }
  Status event_destroy(EventHandle) override { return kErrorNoDevice; }
  Status event_record(EventHandle, StreamHandle) override { return kErrorNoDevice; }
  Status event_query(EventHandle) override { return kErrorNoDevice; }
  Status malloc(void**, size_t) override { return kErrorNoDevice; }
  Status malloc_async(void**, size_t, StreamHandle) override { return kErrorNoDevice; }
  Status free(void*) override { return kErrorNoDevice; }
  Status free_async(void*, StreamHandle) override { return kErrorNoDevice; }
  Status malloc_host(void**, size_t) override { return kErrorNoDevice; }
  Status host_alloc(void**, size_t, unsigned) override { return kErrorNoDevice; }
  Status free_host(void*) override { return kErrorNoDevice; }
  Status memcpy(void*, const void*, size_t, CopyKind) override { return kErrorNoDevice; }
  Status memcpy_async(void*, const void*, size_t, CopyKind, StreamHandle) override { return kErrorNoDevice; }
  Status memset(void*, int, size_t) override { return kErrorNoDevice; }
  Status memset_async(void*, int, size_t, StreamHandle) override { return kErrorNoDevice; }
  Status launch(const Kernel&, const LaunchShape&, void**, StreamHandle) override { return kErrorNoDevice; }
  Status func_get_attributes(FuncAttributes*, const Kernel&) override { return kErrorNoDevice; }
  Status func_set_max_dynamic_shared(const Kernel&, int) override { return kErrorNoDevice; }
  Status occupancy_max_active_blocks(int*, const Kernel&, int, size_t) override { return kErrorNoDevice; }
};

}  // namespace vexo::device
