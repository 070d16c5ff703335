// The core library's texts ("version" and the host keys) for the plug-in's
// information pairs, read through the core's vexo_const_str by name. The
// unbounded build uses the shared by-name binding of the core it runs in.
// A fixed-width build looks for a core of its own variant (loaded copy,
// loader search, own directory; never the current directory) and, since
// none is delivered, reports "(unknown)" instead of ending the process.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/core_binding.hpp"
#include "vexo/variant.hpp"

namespace vexo::easy {

using ConstStrFn = const char* (*)(const char*);

inline std::string own_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_directory), &info) == 0 || info.dli_fname == nullptr) return "";
  char* resolved = realpath(info.dli_fname, nullptr);
  std::string path = resolved != nullptr ? resolved : "";
  std::free(resolved);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Finds vexo_const_str in the core of `variant`: the copy already loaded,
// then the loader's search, then the plug-in's own directory. Null when none
// is found.
inline ConstStrFn find_core_const_str(const std::string& variant) {
  const std::string name = "libvexo_" + variant + ".so";
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
  if (handle == nullptr) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const std::string dir = own_directory();
    if (!dir.empty()) handle = dlopen((dir + name).c_str(), RTLD_NOW | RTLD_GLOBAL);
  }
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<ConstStrFn>(dlsym(handle, "vexo_const_str"));
}

// The fixed-width build's binding, found once per process; null without a
// core of its variant.
inline ConstStrFn fixed_width_const_str() {
  static const ConstStrFn fn = find_core_const_str(variant::kName);
  return fn;
}

// The unbounded build always runs inside the core that loaded it and uses
// the shared by-name binding; the others fall back to "(unknown)".
inline const char* core_text(const char* key) {
  if constexpr (std::string_view(variant::kName) == "cppint") {
    return vexo::vexo_const_str(key);
  } else {
    ConstStrFn fn = fixed_width_const_str();
    return fn != nullptr ? fn(key) : "(unknown)";
  }
}

}  // namespace vexo::easy
