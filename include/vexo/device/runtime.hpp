// The runtime seam: every host call into CUDA goes through vexo::device::
// Runtime, so drivers and host loops run unchanged on real devices
// (CudaRuntime), on emulated ones (EmulatedRuntime) or on none
// (NoDeviceRuntime). Calls return a status; VEXO_CUDA_CHECK turns a failure
// into the error line on standard output and exit status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vexo::device {

// A runtime status: 0 on success, otherwise the runtime's error number.
using Status = int;
inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorInvalidValue = 1;
inline constexpr Status kErrorMemoryAllocation = 2;
inline constexpr Status kErrorInvalidConfiguration = 9;
inline constexpr Status kErrorInsufficientDriver = 35;
inline constexpr Status kErrorInvalidDeviceFunction = 98;
inline constexpr Status kErrorNoDevice = 100;
inline constexpr Status kErrorInvalidDevice = 101;
inline constexpr Status kErrorNoKernelImage = 209;
inline constexpr Status kErrorInvalidResourceHandle = 400;
inline constexpr Status kErrorNotReady = 600;

// The runtime's text for the statuses above, for runtimes without one.
inline const char* status_text(Status status) {
  switch (status) {
    case kSuccess: return "no error";
    case kErrorInvalidValue: return "invalid argument";
    case kErrorMemoryAllocation: return "out of memory";
    case kErrorInvalidConfiguration: return "invalid configuration argument";
    case kErrorInsufficientDriver: return "CUDA driver version is insufficient for CUDA runtime version";
    case kErrorInvalidDeviceFunction: return "invalid device function";
    case kErrorNoDevice: return "no CUDA-capable device is detected";
    case kErrorInvalidDevice: return "invalid device ordinal";
    case kErrorNoKernelImage: return "no kernel image is available for execution on the device";
    case kErrorInvalidResourceHandle: return "invalid resource handle";
    case kErrorNotReady: return "device not ready";
    default: return "unknown error";
  }
}

using StreamHandle = void*;
using EventHandle = void*;

// Same numbering as the runtime's copy kinds.
enum class CopyKind : int { kHostToHost = 0, kHostToDevice = 1, kDeviceToHost = 2, kDeviceToDevice = 3 };

// The device properties the plug-ins read.
struct DeviceProps {
  std::string name;
  int major = 0;
  int minor = 0;
  int multiprocessor_count = 0;
  int max_threads_per_multiprocessor = 0;
  int max_threads_per_block = 0;
  int max_grid_size = 0;  // blocks of a one-dimensional grid
  size_t shared_mem_per_block = 0;
  size_t shared_mem_per_block_optin = 0;
  size_t shared_mem_per_multiprocessor = 0;
  size_t total_global_mem = 0;
};

struct FuncAttributes {
  int num_regs = 0;
  int max_threads_per_block = 0;
  size_t shared_size_bytes = 0;  // static shared memory per block
  size_t local_size_bytes = 0;
  int max_dynamic_shared_size_bytes = 0;
  int binary_version = 0;
};

// A one-dimensional launch: every kernel of the plug-ins is 1-D.
struct LaunchShape {
  unsigned grid = 1;
  unsigned block = 1;
  size_t shared_bytes = 0;
};

// A kernel launch bound to its argument values, run later on an emulated
// device's stream with at most `resident_blocks` blocks at once.
using EmulatedLaunch = std::function<void(const LaunchShape& shape, unsigned resident_blocks)>;
// Binds a kernel's emulation to the launch's argument array (as for the
// runtime's own launch call), copying the values as a launch does.
using EmulatedEntry = EmulatedLaunch (*)(void** args);

// A kernel as the runtimes see it: its device entry (the host stub of the
// __global__ function, null in builds without nvcc) and its emulation.
struct Kernel {
  const void* entry = nullptr;
  EmulatedEntry emulate = nullptr;
  const char* name = "";
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  virtual const char* error_string(Status status) = 0;

  virtual Status get_device_count(int* count) = 0;
  virtual Status get_device_properties(DeviceProps* props, int device) = 0;
  virtual Status set_device(int device) = 0;
  virtual Status get_device(int* device) = 0;
  virtual Status device_synchronize() = 0;

  virtual Status stream_create_non_blocking(StreamHandle* stream) = 0;
  virtual Status stream_destroy(StreamHandle stream) = 0;
  virtual Status stream_synchronize(StreamHandle stream) = 0;

  // Events never record timing; query gives kSuccess once everything
  // recorded before the event has finished, kErrorNotReady until then.
  virtual Status event_create(EventHandle* event) = 0;
  virtual Status event_destroy(EventHandle event) = 0;
  virtual Status event_record(EventHandle event, StreamHandle stream) = 0;
  virtual Status event_query(EventHandle event) = 0;

  virtual Status malloc(void** ptr, size_t bytes) = 0;
  virtual Status malloc_async(void** ptr, size_t bytes, StreamHandle stream) = 0;
  virtual Status free(void* ptr) = 0;
  virtual Status free_async(void* ptr, StreamHandle stream) = 0;
  // Page-locked host memory; host_alloc takes the runtime's flags.
  virtual Status malloc_host(void** ptr, size_t bytes) = 0;
  virtual Status host_alloc(void** ptr, size_t bytes, unsigned flags) = 0;
  virtual Status free_host(void* ptr) = 0;

  virtual Status memcpy(void* dst, const void* src, size_t bytes, CopyKind kind) = 0;
  virtual Status memcpy_async(void* dst, const void* src, size_t bytes, CopyKind kind, StreamHandle stream) = 0;
  virtual Status memset(void* ptr, int value, size_t bytes) = 0;
  virtual Status memset_async(void* ptr, int value, size_t bytes, StreamHandle stream) = 0;

  // Launches and reports what the launch left behind (the runtime's last
  // error), so a launch that never ran is a failure like any other.
  virtual Status launch(const Kernel& kernel, const LaunchShape& shape, void** args, StreamHandle stream) = 0;
  virtual Status func_get_attributes(FuncAttributes* attributes, const Kernel& kernel) = 0;
  // Opts the kernel into more than the default 48 KiB of dynamic shared memory.
  virtual Status func_set_max_dynamic_shared(const Kernel& kernel, int bytes) = 0;
  virtual Status occupancy_max_active_blocks(int* blocks, const Kernel& kernel, int block_size,
                                             size_t dynamic_shared_bytes) = 0;
};

// Writes "CUDA Error: <text> at <file>:<line>" to standard output, flushes it
// and ends the process with exit status 1.
[[noreturn]] inline void fail(Runtime& runtime, Status status, const char* file, int line) {
  std::printf("CUDA Error: %s at %s:%d\n", runtime.error_string(status), file, line);
  std::fflush(stdout);
  std::exit(1);
}

inline void check(Runtime& runtime, Status status, const char* file, int line) {
  if (status != kSuccess) fail(runtime, status, file, line);
}

}  // namespace vexo::device

// VEXO_CUDA_CHECK(rt, set_device(0)): calls the runtime and reports a failure
// with the call site. Build paths are mapped to source-relative ones, so the
// file reads e.g. "solvers/vexo_exhaustive/excuda_ctx.hpp".
#define VEXO_CUDA_CHECK(runtime, call) ::vexo::device::check((runtime), (runtime).call, __FILE__, __LINE__)
