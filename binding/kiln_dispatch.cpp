// Once-only filling of the Kiln plug-in's table, in the fixed lookup order:
// the device count and the CPU set (required), the CPU hint and info entries
// and the GPU create (optional), then the rest of the GPU set only when the
// GPU create was found. Built aside and stored when complete (see
// OnceTable), so a failure leaves the table unfilled for the next attempt.
#include "binding/kiln_dispatch.hpp"

#include "binding/once_table.hpp"
#include "binding/plugin_library.hpp"

namespace vexo {

namespace {

KilnDispatch fill_kiln() {
  const PluginLibrary lib("KilnSolver", "libkiln_cppint.so");
  KilnDispatch t;
  t.handle = lib.handle();
  lib.require(t.gpu_device_count, "vexo_kiln_gpu_device_count");
  lib.require(t.cpu_solver_create, "vexo_kiln_cpu_solver_create");
  lib.require(t.cpu_solver_destroy, "vexo_kiln_cpu_solver_destroy");
  lib.require(t.cpu_solver_search, "vexo_kiln_cpu_solver_search");
  lib.require(t.cpu_register_callback, "vexo_kiln_cpu_register_callback");
  lib.require(t.cpu_sol_list_count, "vexo_kiln_cpu_sol_list_count");
  lib.require(t.cpu_sol_list_get, "vexo_kiln_cpu_sol_list_get");
  lib.require(t.cpu_sol_list_destroy, "vexo_kiln_cpu_sol_list_destroy");
  lib.optional(t.cpu_hint_solution, "vexo_kiln_cpu_hint_solution");
  lib.optional(t.cpu_solver_get_info, "vexo_kiln_cpu_solver_get_info");
  lib.optional(t.cpu_solver_free_info, "vexo_kiln_cpu_solver_free_info");
  lib.optional(t.solver_create, "vexo_kiln_solver_create");
  if (t.solver_create != nullptr) {
    lib.optional(t.init, "vexo_kiln_init");
    lib.optional(t.solver_destroy, "vexo_kiln_solver_destroy");
    lib.optional(t.solver_search, "vexo_kiln_solver_search");
    lib.optional(t.register_callback, "vexo_kiln_register_callback");
    lib.optional(t.sol_list_count, "vexo_kiln_sol_list_count");
    lib.optional(t.sol_list_get, "vexo_kiln_sol_list_get");
    lib.optional(t.sol_list_destroy, "vexo_kiln_sol_list_destroy");
    lib.optional(t.solver_get_info, "vexo_kiln_solver_get_info");
    lib.optional(t.solver_free_info, "vexo_kiln_solver_free_info");
    lib.optional(t.hint_solution, "vexo_kiln_hint_solution");
  }
  return t;
}

}  // namespace

const KilnDispatch& kiln_library() {
  static OnceTable<KilnDispatch> table;
  return table.get(fill_kiln);
}

}  // namespace vexo
