// The nine C entries of the easy-solver plug-in, instantiated once per build
// for the variant's coefficient and energy types (vexo/variant.hpp). Each
// entry wraps the build's solver (EasyPluginSolver) in a line or two;
// exceptions pass through.
#include <cstdint>

#include "solvers/easy_solver_impl/core_text.hpp"
#include "solvers/easy_solver_impl/easy_narrowing_solver.hpp"
#include "vexo/c/common.h"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Solver = vexo::easy::EasyPluginSolver<C, E>::type;
using List = Solver::List;
using Record = Solver::Record;
}  // namespace

VEXO_API Solver* vexo_easy_solver_create(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                                         const uint32_t* term_counts, const uint32_t* const* literals,
                                         const C* const* coeffs) {
  return new Solver(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
}

VEXO_API void vexo_easy_solver_destroy(Solver* solver) { delete solver; }

VEXO_API List* vexo_easy_solver_search(Solver* solver, Record* out, const vexo::KeyValue* params) {
  return solver->search(out, params);
}

VEXO_API uint64_t vexo_easy_solver_sol_list_count(const List* list) {
  return list == nullptr ? 0 : list->entries.size();
}

VEXO_API void vexo_easy_solver_sol_list_get(const List* list, uint64_t index, Record* out) {
  vexo::easy::copy_entry(list->at(index), *out);
}

VEXO_API void vexo_easy_solver_sol_list_destroy(List* list) { delete list; }

VEXO_API vexo::KeyValue* vexo_easy_solver_get_info(const Solver* solver) {
  return solver->get_info(vexo::easy::core_text);
}

VEXO_API void vexo_easy_solver_free_info(vexo::KeyValue* info) { Solver::free_info(info); }

VEXO_API void vexo_easy_solver_register_callback(EasySolverCallback callback) {
  vexo::easy::callback_slot().store(callback);
}
