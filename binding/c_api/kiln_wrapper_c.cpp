// C entries of the Kiln solver wrapper.
#include "binding/easy_solver_result.hpp"
#include "binding/kiln_wrapper.hpp"
#include "vexo/c/solver.h"

// The model is dereferenced, so m must not be null, and gpu is handed to the wrapper as given.
VEXO_API KilnWrapper* vexo_kiln_wrapper_create(const ModelImpl* m, int32_t gpu) { return new KilnWrapper(*m, gpu); }

// The callback and its context pointer go to set_callback together as one pair.
VEXO_API void vexo_kiln_wrapper_set_callback(KilnWrapper* w, KilnSolutionCallback callback, void* context) {
  w->set_callback(callback, context);
}

VEXO_API EasySolverResult* vexo_kiln_wrapper_search(KilnWrapper* w, const vexo_key_value* params) {
  return w->search(params);
}

VEXO_API void vexo_kiln_wrapper_hint(KilnWrapper* w, const uint64_t* words) { w->hint(words); }

// Results from vexo_kiln_wrapper_search are separate objects, each released with
// vexo_easy_solver_result_destroy.
VEXO_API void vexo_kiln_wrapper_destroy(KilnWrapper* w) { delete w; }
