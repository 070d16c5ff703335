// C entries of the easy solver wrapper and the plug-in variant the core uses.
#include "binding/easy_solver_wrapper.hpp"
#include "binding/easy_solver_result.hpp"
#include "vexo/c/solver.h"

VEXO_API EasySolverWrapper* vexo_easy_solver_wrapper_create(const ModelImpl* m) { return new EasySolverWrapper(*m); }

VEXO_API EasySolverResult* vexo_easy_solver_wrapper_search(EasySolverWrapper* w, const vexo_key_value* params) {
  return w->search(params);
}

VEXO_API void vexo_easy_solver_wrapper_destroy(EasySolverWrapper* w) { delete w; }

VEXO_API const char* vexo_expr_solver_type(const ExprImpl*) { return "cppint"; }
