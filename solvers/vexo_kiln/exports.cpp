// The CPU entries of the Kiln plug-in, instantiated once per build for the
// variant's coefficient and energy types (vexo/variant.hpp). Each entry
// wraps the build's CPU solver in a line or two; exceptions pass through.
#include <cstdint>

#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_cpu_entries.hpp"
#include "vexo/c/common.h"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Solver = vexo::kiln::PowerSolverImpl<C, E>;
using List = vexo::kiln::PowerBestSols<E>;
using Out = vexo::kiln::KilnOutRecord<E>;
}  // namespace

VEXO_API Solver* vexo_kiln_cpu_solver_create(void* owner, uint32_t var_count, uint32_t degree_count,
                                             const E* constant, const uint32_t* term_counts,
                                             const uint32_t* const* literals, const C* const* coeffs) {
  return new Solver(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
}

VEXO_API void vexo_kiln_cpu_solver_destroy(Solver* solver) { delete solver; }

VEXO_API List* vexo_kiln_cpu_solver_search(Solver* solver, Out* out, uint32_t var_count,
                                           const vexo::KeyValue* params) {
  return vexo::kiln::cpu_search(*solver, *out, var_count, params);
}

VEXO_API void vexo_kiln_cpu_register_callback(KilnProgressCallback callback) {
  vexo::kiln::register_callback(callback);
}

VEXO_API uint64_t vexo_kiln_cpu_sol_list_count(const List* list) { return list == nullptr ? 0 : list->count(); }

VEXO_API void vexo_kiln_cpu_sol_list_get(const List* list, uint64_t i, Out* out, uint32_t var_count) {
  vexo::kiln::cpu_list_get(*list, i, *out, var_count);
}

VEXO_API void vexo_kiln_cpu_sol_list_destroy(List* list) { delete list; }

VEXO_API void vexo_kiln_cpu_hint_solution(Solver* solver, const uint64_t* words) { solver->hint(words); }

VEXO_API vexo::KeyValue* vexo_kiln_cpu_solver_get_info(const Solver* solver) { return solver->get_info(); }

VEXO_API void vexo_kiln_cpu_solver_free_info(vexo::KeyValue* info) { Solver::free_info(info); }
