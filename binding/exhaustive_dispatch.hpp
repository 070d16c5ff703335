// ExhaustiveDispatch, the function table of the exhaustive plug-in
// ("libfullscan_cppint.so"), and exhaustive_library, which fills it once per
// process and retries on the next call after a failed attempt.
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "vexo/energy.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo {

struct ExhaustiveDispatch {
  // gpu_request: non-zero lets the plug-in use a CUDA device; the core
  // passes -1.
  using Create = void* (*)(void* owner, uint32_t n, uint32_t degrees, const energy_t* constant,
                           const uint32_t* term_counts, const uint32_t* const* literals,
                           const energy_t* const* coefficients, int32_t gpu_request);
  using Destroy = void (*)(void* solver);
  using Search = void* (*)(void* solver, ExhaustiveABI* out, const KeyValue* params);
  using ListCount = uint64_t (*)(void* list);
  using ListGet = void (*)(void* list, uint64_t i, ExhaustiveABI* out);
  using ListDestroy = void (*)(void* list);
  using RegisterCallback = void (*)(ExhaustiveCallback callback);
  using GetInfo = KeyValue* (*)(void* solver);
  using FreeInfo = void (*)(KeyValue* info);

  void* handle = nullptr;
  Create create = nullptr;
  Destroy destroy = nullptr;
  Search search = nullptr;
  ListCount sol_list_count = nullptr;
  ListGet sol_list_get = nullptr;
  ListDestroy sol_list_destroy = nullptr;
  RegisterCallback register_callback = nullptr;
  GetInfo get_info = nullptr;  // optional
  FreeInfo free_info = nullptr;  // optional
};

// The filled table; load errors throw ("ExhaustiveSolver: failed to load ...",
// "ExhaustiveSolver: symbol not found: ...") and leave it unfilled.
VEXO_BINDING_API const ExhaustiveDispatch& exhaustive_library();

}  // namespace vexo
