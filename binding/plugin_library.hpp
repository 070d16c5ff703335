// Opening one solver plug-in file and looking its entries up. The file is
// looked for only in the directory of the core library's own file (asked of
// the loader for the address of vexo_var_reset, made absolute when the core
// is loaded), opened with immediate binding and local symbols, and never
// closed.
#pragma once

#include <string>

#include "binding/binding_api.hpp"

namespace vexo {

// Directory part of a loaded file's name, ending in '/': the name up to and
// including its last '/', "./" when it has none, "lib/" when there is no
// name at all.
VEXO_BINDING_API std::string directory_of_file(const char* file_name);

// The absolute directory that holds the core library file, resolved once
// while the core is loaded ("lib/" when the loader cannot name the file).
VEXO_BINDING_API std::string plugin_directory();

// The entry's address; throws std::runtime_error label + ": symbol not found: "
// + name when the plug-in lacks it.
VEXO_BINDING_API void* require_symbol(void* handle, const char* name, const char* label);

// One opened plug-in file and the label its errors carry ("KilnSolver", ...).
class VEXO_BINDING_API PluginLibrary {
 public:
  // Opens plugin_directory() + file_name; throws std::runtime_error
  // label + ": failed to load " + path + ": " + the loader's message.
  PluginLibrary(const char* label, const std::string& file_name);

  void* handle() const { return handle_; }

  template <class Fn>
  void require(Fn& slot, const char* name) const {
    slot = reinterpret_cast<Fn>(require_symbol(handle_, name, label_));
  }

  // A missing optional entry leaves the slot null.
  template <class Fn>
  void optional(Fn& slot, const char* name) const {
    slot = reinterpret_cast<Fn>(find_symbol(name));
  }

 private:
  void* find_symbol(const char* name) const;

  const char* label_;
  void* handle_;
};

}  // namespace vexo
