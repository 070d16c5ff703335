// The nine C entries of a solver plug-in build (easy or exhaustive), opened
// by path as a host opens them and bound by prefix + entry name. Record is
// the build's five-cell record, Callback its callback type and Create the
// type of its create entry.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "vexo/key_value.hpp"

namespace vexo::testing_support {

template <class Record, class Callback, class Create>
struct PluginEntries {
  Create create;
  void (*destroy)(void*);
  void* (*search)(void*, Record*, const KeyValue*);
  uint64_t (*list_count)(const void*);
  void (*list_get)(const void*, uint64_t, Record*);
  void (*list_destroy)(void*);
  KeyValue* (*get_info)(const void*);
  void (*free_info)(KeyValue*);
  void (*register_callback)(Callback);
  void* handle;

  PluginEntries(const std::string& path, const std::string& prefix) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    bind(create, prefix + "create");
    bind(destroy, prefix + "destroy");
    bind(search, prefix + "search");
    bind(list_count, prefix + "sol_list_count");
    bind(list_get, prefix + "sol_list_get");
    bind(list_destroy, prefix + "sol_list_destroy");
    bind(get_info, prefix + "get_info");
    bind(free_info, prefix + "free_info");
    bind(register_callback, prefix + "register_callback");
  }

 private:
  template <class Fn>
  void bind(Fn& slot, const std::string& name) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name.c_str()));
    if (slot == nullptr) throw std::runtime_error("missing " + name);
  }
};

}  // namespace vexo::testing_support
