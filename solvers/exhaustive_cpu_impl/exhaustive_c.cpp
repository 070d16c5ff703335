// The nine vexo_exhaustive_ entries of the exhaustive plug-in, instantiated
// once per build for the variant's coefficient and energy types
// (vexo/variant.hpp). Each wraps the build's solver (ExhaustiveSolverImpl,
// or the cppint build's ExhaustiveNarrowingSolver) in a line or two;
// exceptions pass through. A solver serves one search at a time, and the
// callback is not to be replaced while a search runs.
#include <cstdint>

#include "solvers/exhaustive_cpu_impl/exhaustive_narrowing_solver.hpp"
#include "vexo/c/common.h"
#include "vexo/plugin_callbacks.hpp"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Plugin = vexo::exhaustive::ExhaustivePluginSolver<C, E>;
using Solver = Plugin::type;
using List = Solver::List;
using Record = Solver::Record;
}  // namespace

VEXO_API Solver* vexo_exhaustive_create(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                                        const uint32_t* term_counts, const uint32_t* const* literals,
                                        const C* const* coeffs, int32_t gpu_request) {
  return Plugin::create(owner, var_count, degree_count, constant, term_counts, literals, coeffs, gpu_request);
}

VEXO_API void vexo_exhaustive_destroy(Solver* solver) { delete solver; }

VEXO_API List* vexo_exhaustive_search(Solver* solver, Record* out, const vexo::KeyValue* params) {
  return solver->search(out, params);
}

VEXO_API uint64_t vexo_exhaustive_sol_list_count(const List* list) { return list == nullptr ? 0 : list->count(); }

VEXO_API void vexo_exhaustive_sol_list_get(const List* list, uint64_t index, Record* out) {
  vexo::exhaustive::write_list_entry(list, index, *out);
}

VEXO_API void vexo_exhaustive_sol_list_destroy(List* list) { delete list; }

VEXO_API vexo::KeyValue* vexo_exhaustive_get_info(const Solver* solver) { return solver->get_info(); }

VEXO_API void vexo_exhaustive_free_info(vexo::KeyValue* info) { Solver::free_info(info); }

VEXO_API void vexo_exhaustive_register_callback(ExhaustiveCallback callback) {
  vexo::exhaustive::callback_slot().store(callback);
}
