// Plug-in directory, file opening and entry lookup shared by the three
// plug-in tables. The directory is resolved once, while the core is being
// loaded, so a later change of the current directory cannot move it. Handles
// are deliberately never closed: a plug-in's function pointers and
// callbacks stay in use for the life of the process.
#include "binding/plugin_library.hpp"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "vexo/c/var.h"

namespace vexo {

std::string directory_of_file(const char* file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return "lib/";
  const char* slash = std::strrchr(file_name, '/');
  if (slash == nullptr) return "./";
  return std::string(file_name, static_cast<size_t>(slash - file_name) + 1);
}

namespace {

// The loader names the core by the path it was opened through, which is
// relative when the library path was: such a directory is made absolute
// against the current directory of this moment. When the loader cannot
// answer, "lib/" stays relative to wherever the program is.
std::string resolve_plugin_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&vexo_var_reset), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0')
    return directory_of_file(nullptr);
  const std::string dir = directory_of_file(info.dli_fname);
  if (dir.front() == '/') return dir;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (ec) return dir;
  std::string text = absolute.lexically_normal().string();
  if (text.back() != '/') text += '/';
  return text;
}

// Resolved by the core's load-time initialisation (the constant below),
// before the program's own code can change the current directory.
const std::string& resolved_plugin_directory() {
  static const std::string dir = resolve_plugin_directory();
  return dir;
}

[[maybe_unused]] const std::string& g_plugin_directory_at_load = resolved_plugin_directory();

}  // namespace

std::string plugin_directory() { return resolved_plugin_directory(); }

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
