// ExhaustiveDispatch, the function table of the exhaustive plug-in
// ("libfullscan_cppint.so", entries "vexo_exhaustive_" + slot name), and
// exhaustive_library, which fills it once per process and retries on the
// next call after a failed attempt.
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "binding/solver_dispatch.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo {

// The create entry's last parameter, gpu_request: non-zero lets the plug-in
// use a CUDA device; the core passes -1.
using ExhaustiveDispatch = SolverDispatch<ExhaustiveABI, ExhaustiveCallback, int32_t>;

// The filled table; load errors throw ("ExhaustiveSolver: failed to load ...",
// "ExhaustiveSolver: symbol not found: ...") and leave it unfilled.
VEXO_BINDING_API const ExhaustiveDispatch& exhaustive_library();

}  // namespace vexo
