// The device layer the plug-in's GPU entries run on: the process's runtime
// (CUDA in builds with nvcc, otherwise none) with the kernels compiled into
// the build. A test build of the plug-in (VEXO_KILN_EMULATED_DEVICES = k)
// runs them on k small emulated devices instead, so that the core's wrapper
// drives a GPU search end to end on a machine without a GPU.
#pragma once

#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/device/runtime.hpp"

#if defined(VEXO_KILN_EMULATED_DEVICES)
#include <string>
#include <vector>

#include "solvers/vexo_kiln/search_kernel_emulated.hpp"
#include "vexo/device/emulated_runtime.hpp"
#else
#include "vexo/device/process_runtime.hpp"
#endif

namespace vexo::kiln {

// runtime(), init<C, E>() (the device singleton over that runtime: the
// devices that carry an image for the build, found with the kernel of
// engine C, E on first use; every engine of a build is compiled for the
// same devices) and kernel<C, E>() (the search kernel of that engine).
struct PluginDeviceLayer {
#if defined(VEXO_KILN_EMULATED_DEVICES)
  static device::Runtime& runtime() {
    static device::EmulatedRuntime rt([] {
      std::vector<device::EmulatedDevice> devices;
      for (int i = 0; i < VEXO_KILN_EMULATED_DEVICES; ++i) {
        devices.push_back(device::EmulatedDevice::small("emulated " + std::to_string(i)));
      }
      return devices;
    }());
    return rt;
  }

  template <class C, class E>
  static KilnInitImpl& init() {
    return init_with(kernel<C, E>());
  }
  static KilnInitImpl& init_with(const device::Kernel& kernel) {
    static KilnInitImpl singleton(runtime(), kernel);
    return singleton;
  }

  template <class C, class E>
  static device::Kernel kernel() {
    return emulated_search_kernel_ref<C, E>();
  }
#else
  static device::Runtime& runtime() { return device::process_runtime(); }

  template <class C, class E>
  static KilnInitImpl& init() {
    return KilnInitImpl::instance(kernel<C, E>());
  }

  template <class C, class E>
  static device::Kernel kernel() {
    return search_kernel_ref<C, E>();
  }
#endif
};

}  // namespace vexo::kiln
