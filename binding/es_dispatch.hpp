// ESDispatch, the function table of one easy-solver plug-in variant
// ("libquicksolve_" + variant + ".so", entries "vexo_easy_solver_" + slot
// name), and load_easy_solver, which fills it on first use. The tables live
// in one process-wide map guarded by one mutex; an entry is added only once
// its table is complete.
#pragma once

#include "binding/binding_api.hpp"
#include "binding/solver_dispatch.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo {

using ESDispatch = SolverDispatch<EasySolverABI, EasySolverCallback>;

// The filled table of the variant (null means "cppint"). Load errors throw
// ("EasySolver: failed to load ...", "EasySolver: symbol not found: ...") and
// the next call tries again. The reference stays valid for the process.
VEXO_BINDING_API const ESDispatch& load_easy_solver(const char* variant);

}  // namespace vexo
