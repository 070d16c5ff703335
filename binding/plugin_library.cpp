// Plug-in directory, file opening and entry lookup shared by the three
// plug-in tables. Handles are deliberately never closed: a plug-in's
// function pointers and callbacks stay in use for the life of the process.
#include "binding/plugin_library.hpp"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "vexo/c/var.h"

namespace vexo {

std::string directory_of_file(const char* file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return "lib/";
  const char* slash = std::strrchr(file_name, '/');
  if (slash == nullptr) return "./";
  return std::string(file_name, static_cast<size_t>(slash - file_name) + 1);
}

std::string plugin_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&vexo_var_reset), &info) == 0) return directory_of_file(nullptr);
  return directory_of_file(info.dli_fname);
}

void* require_symbol(void* handle, const char* name, const char* label) {
  void* p = dlsym(handle, name);
  if (p == nullptr) throw std::runtime_error(std::string(label) + ": symbol not found: " + name);
  return p;
}

PluginLibrary::PluginLibrary(const char* label, const std::string& file_name) : label_(label) {
  const std::string path = plugin_directory() + file_name;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* err = dlerror();
    throw std::runtime_error(std::string(label) + ": failed to load " + path + ": " +
                             (err != nullptr ? err : ""));
  }
}

void* PluginLibrary::find_symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace vexo
