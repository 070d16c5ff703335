// Loading of the easy-solver tables: the mutex is held from the map lookup
// until the complete table is stored, so concurrent first users of a variant
// load it once and the map is never read while it changes. References into
// an unordered_map survive rehashing, so callers may keep them.
#include "binding/es_dispatch.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

#include "binding/plugin_library.hpp"

namespace vexo {

namespace {

ESDispatch fill_easy_solver(const std::string& variant) {
  const PluginLibrary lib("EasySolver", "libquicksolve_" + variant + ".so");
  ESDispatch t;
  t.handle = lib.handle();
  lib.require(t.create, "vexo_easy_solver_create");
  lib.require(t.destroy, "vexo_easy_solver_destroy");
  lib.require(t.search, "vexo_easy_solver_search");
  lib.require(t.sol_list_count, "vexo_easy_solver_sol_list_count");
  lib.require(t.sol_list_get, "vexo_easy_solver_sol_list_get");
  lib.require(t.sol_list_destroy, "vexo_easy_solver_sol_list_destroy");
  lib.require(t.register_callback, "vexo_easy_solver_register_callback");
  lib.optional(t.get_info, "vexo_easy_solver_get_info");
  lib.optional(t.free_info, "vexo_easy_solver_free_info");
  return t;
}

}  // namespace

const ESDispatch& load_easy_solver(const char* variant) {
  static std::mutex mutex;
  static std::unordered_map<std::string, ESDispatch> tables;
  const std::string name = variant != nullptr ? variant : "cppint";
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(name);
  if (it != tables.end()) return it->second;
  return tables.emplace(name, fill_easy_solver(name)).first->second;
}

}  // namespace vexo
