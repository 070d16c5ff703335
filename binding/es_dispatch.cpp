// Loading of the easy-solver tables: the mutex is held from the map lookup
// until the complete table is stored, so concurrent first users of a variant
// load it once and the map is never read while it changes. References into
// an unordered_map survive rehashing, so callers may keep them.
#include "binding/es_dispatch.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

namespace vexo {

const ESDispatch& load_easy_solver(const char* variant) {
  static std::mutex mutex;
  static std::unordered_map<std::string, ESDispatch> tables;
  const std::string name = variant != nullptr ? variant : "cppint";
  std::lock_guard<std::mutex> lock(mutex);
  auto it = tables.find(name);
  if (it != tables.end()) return it->second;
  const ESDispatch table = ESDispatch::load("EasySolver", "libquicksolve_" + name + ".so", "vexo_easy_solver_");
  return tables.emplace(name, table).first->second;
}

}  // namespace vexo
