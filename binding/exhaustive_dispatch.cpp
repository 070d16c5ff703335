// Once-only filling of the exhaustive plug-in's table: an acquire flag test
// on the fast path, a mutex for the first callers, and a table built aside
// and stored only when complete, so a failed attempt leaves nothing behind
// and the next caller starts again.
#include "binding/exhaustive_dispatch.hpp"

#include <atomic>
#include <mutex>

#include "binding/plugin_library.hpp"

namespace vexo {

namespace {

ExhaustiveDispatch fill_exhaustive() {
  const PluginLibrary lib("ExhaustiveSolver", "libfullscan_cppint.so");
  ExhaustiveDispatch t;
  t.handle = lib.handle();
  lib.require(t.create, "vexo_exhaustive_create");
  lib.require(t.destroy, "vexo_exhaustive_destroy");
  lib.require(t.search, "vexo_exhaustive_search");
  lib.require(t.sol_list_count, "vexo_exhaustive_sol_list_count");
  lib.require(t.sol_list_get, "vexo_exhaustive_sol_list_get");
  lib.require(t.sol_list_destroy, "vexo_exhaustive_sol_list_destroy");
  lib.require(t.register_callback, "vexo_exhaustive_register_callback");
  lib.optional(t.get_info, "vexo_exhaustive_get_info");
  lib.optional(t.free_info, "vexo_exhaustive_free_info");
  return t;
}

}  // namespace

const ExhaustiveDispatch& exhaustive_library() {
  static ExhaustiveDispatch table;
  static std::atomic<bool> filled{false};
  static std::mutex mutex;
  if (filled.load(std::memory_order_acquire)) return table;
  std::lock_guard<std::mutex> lock(mutex);
  if (!filled.load(std::memory_order_relaxed)) {
    table = fill_exhaustive();
    filled.store(true, std::memory_order_release);
  }
  return table;
}

}  // namespace vexo
