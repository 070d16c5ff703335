// The vexo_excuda_ entries of the exhaustive plug-in, which serve its own C
// interface: device discovery, the chunk split and the GPU context. Each
// wraps the C++ side over the process runtime in a line or two.
#include "vexo/c/common.h"
#include "vexo/device/process_runtime.hpp"

VEXO_API int vexo_excuda_available() {
  int count = 0;
  return vexo::device::process_runtime().get_device_count(&count) == vexo::device::kSuccess && count >= 1;
}
