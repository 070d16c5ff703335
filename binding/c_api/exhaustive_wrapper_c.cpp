// C entries of the exhaustive solver wrapper.
#include "binding/easy_solver_result.hpp"
#include "binding/exhaustive_wrapper.hpp"
#include "vexo/c/solver.h"

// The model is dereferenced, so m must not be null. The wrapper is released with
// vexo_exhaustive_wrapper_destroy, and each search result with vexo_easy_solver_result_destroy.
VEXO_API ExhaustiveWrapper* vexo_exhaustive_wrapper_create(const ModelImpl* m) { return new ExhaustiveWrapper(*m); }

VEXO_API EasySolverResult* vexo_exhaustive_wrapper_search(ExhaustiveWrapper* w, const vexo_key_value* params) {
  return w->search(params);
}

VEXO_API void vexo_exhaustive_wrapper_destroy(ExhaustiveWrapper* w) { delete w; }
