// By-name binding of the core library: one process-wide handle to the core's
// file and one process-wide pointer per bound function, each filled on first
// use. The slots are vague-linkage objects with explicit default
// visibility, so the loader merges them (unique symbols) across every
// deliverable that includes this header, whatever its -fvisibility.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "vexo/variant.hpp"

#define VEXO_SHARED_SLOT __attribute__((visibility("default")))

namespace vexo::detail {

// One write, so that the line is not interleaved with other output.
[[noreturn]] inline void binding_abort(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] inline void symbol_not_found_abort(const char* name) {
  binding_abort(std::string("Vexora: symbol not found: ") + name + "\n");
}

// "libvexo_" + this deliverable's variant + ".so"; the core's SONAME is the
// cppint name, so opening it finds the copy already loaded.
inline std::string core_library_name() { return std::string("libvexo_") + variant::kName + ".so"; }

__attribute__((visibility("hidden"))) inline void* open_core_library() {
  const std::string name = core_library_name();
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (h == nullptr) h = dlopen(("lib/" + name).c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (h == nullptr) {
    const char* err = dlerror();
    binding_abort("Vexora: failed to load " + name + ": " + (err != nullptr ? err : "") + "\n");
  }
  return h;
}

// The process-wide handle slot. The data is shared by every deliverable
// (unique symbols); the code that fills it stays each deliverable's own
// (hidden), so a deliverable always opens the core file of its own variant
// when it is the first to need the handle.
struct VEXO_SHARED_SLOT CoreHandleSlot {
  static inline void* h = nullptr;
  static inline std::once_flag once;
};

// The handle, opened once (concurrent first callers wait) and never closed.
__attribute__((visibility("hidden"))) inline void*& vexo_so_handle() {
  std::call_once(CoreHandleSlot::once, [] { CoreHandleSlot::h = open_core_library(); });
  return CoreHandleSlot::h;
}

// The process-wide pointer of one bound function. Binding = a type with
// `using Fn = <function pointer>` and `kName`; it needs default visibility
// too, or the slot would become hidden. The slot is a static data member of
// a class template: unlike a static local of a function template, it keeps
// its default visibility under -fvisibility-inlines-hidden.
template <class Binding>
struct VEXO_SHARED_SLOT BoundCoreFunction {
  using Fn = typename Binding::Fn;
  static inline Fn fn = nullptr;
  static inline std::once_flag once;

  __attribute__((visibility("hidden"))) static Fn get() {
    std::call_once(once, [] {
      void* p = dlsym(vexo_so_handle(), Binding::kName);
      if (p == nullptr) symbol_not_found_abort(Binding::kName);
      fn = reinterpret_cast<Fn>(p);
    });
    return fn;
  }
};

struct VEXO_SHARED_SLOT ConstStrBinding {
  using Fn = const char* (*)(const char*);
  static constexpr const char kName[] = "vexo_const_str";
};

}  // namespace vexo::detail

namespace vexo {

// The core's vexo_const_str, reached by name.
inline const char* vexo_const_str(const char* key) {
  return detail::BoundCoreFunction<detail::ConstStrBinding>::get()(key);
}

}  // namespace vexo
