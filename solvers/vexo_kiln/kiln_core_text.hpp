// The core library's texts ("version" and the host keys) for the Kiln
// plug-in's information pairs, through the core's vexo_const_str. The
// plug-in is loaded after a core whose symbols are global, so the symbol is
// looked up among the loaded objects when asked for; without a core the
// texts read "(unknown)" instead of the load or call failing.
#pragma once

#include <dlfcn.h>

namespace vexo::kiln {

inline const char* core_text(const char* key) {
  using ConstStrFn = const char* (*)(const char*);
  const auto fn = reinterpret_cast<ConstStrFn>(dlsym(RTLD_DEFAULT, "vexo_const_str"));
  return fn != nullptr ? fn(key) : "(unknown)";
}

}  // namespace vexo::kiln
