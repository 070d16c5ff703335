// The runtime a plug-in's C entry points use: the CUDA runtime in builds
// with nvcc (VEXO_HAVE_CUDA=1), otherwise one that reports no device. Built
// on first use and never torn down before the process ends; it holds no
// state of its own, so any thread may use it.
#pragma once

#include "vexo/device/runtime.hpp"

#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
#include "vexo/device/cuda_runtime.hpp"
#else
#include "vexo/device/no_device_runtime.hpp"
#endif

namespace vexo::device {

inline Runtime& process_runtime() {
#if defined(VEXO_HAVE_CUDA) && VEXO_HAVE_CUDA
  static CudaRuntime runtime;
#else
  static NoDeviceRuntime runtime;
#endif
  return runtime;
}

}  // namespace vexo::device
