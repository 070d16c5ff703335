// A fixed-width deliverable that uses the by-name binding: its core file
// name is "libvexo_" + its own variant + ".so", a core build that does not
// exist here, so binding fails unless the handle slot is already filled.
#include "vexo/core_binding.hpp"

extern "C" __attribute__((visibility("default"))) const char* fake_bound_version() {
  return vexo::vexo_const_str("version");
}

extern "C" __attribute__((visibility("default"))) void** fake_so_handle_slot() {
  return &vexo::detail::CoreHandleSlot::h;
}
