// ESDispatch, the function table of one easy-solver plug-in variant
// ("libquicksolve_" + variant + ".so"), and load_easy_solver, which fills
// it on first use. The tables live in one process-wide map guarded by one
// mutex; an entry is added only once its table is complete.
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "vexo/energy.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo {

struct ESDispatch {
  using Create = void* (*)(void* owner, uint32_t n, uint32_t degrees, const energy_t* constant,
                           const uint32_t* term_counts, const uint32_t* const* literals,
                           const energy_t* const* coefficients);
  using Destroy = void (*)(void* solver);
  using Search = void* (*)(void* solver, EasySolverABI* out, const KeyValue* params);
  using ListCount = uint64_t (*)(void* list);
  using ListGet = void (*)(void* list, uint64_t i, EasySolverABI* out);
  using ListDestroy = void (*)(void* list);
  using RegisterCallback = void (*)(EasySolverCallback callback);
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

// The filled table of the variant (null means "cppint"). Load errors throw
// ("EasySolver: failed to load ...", "EasySolver: symbol not found: ...") and
// the next call tries again. The reference stays valid for the process.
VEXO_BINDING_API const ESDispatch& load_easy_solver(const char* variant);

}  // namespace vexo
