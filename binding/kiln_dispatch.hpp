// KilnDispatch, the function table of the Kiln plug-in ("libkiln_cppint.so"),
// and kiln_library, which fills it once per process and retries after a
// failed attempt. The device count and the CPU set are required; the GPU set
// is looked up only when vexo_kiln_solver_create exists, and each of its
// entries, like the CPU hint and info entries, may be missing (null slot).
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "vexo/energy.hpp"
#include "vexo/key_value.hpp"
#include "vexo/kiln_sol_abi.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo {

struct KilnDispatch {
  using Init = int32_t (*)();
  // devices: 0 = all devices.
  using GpuCreate = void* (*)(void* owner, uint32_t n, uint32_t degrees, const energy_t* constant,
                              const uint32_t* term_counts, const uint32_t* const* literals,
                              const energy_t* const* coefficients, uint32_t devices);
  using CpuCreate = void* (*)(void* owner, uint32_t n, uint32_t degrees, const energy_t* constant,
                              const uint32_t* term_counts, const uint32_t* const* literals,
                              const energy_t* const* coefficients);
  using Destroy = void (*)(void* solver);
  using Search = void* (*)(void* solver, KilnSolABI* out, uint32_t n, const KeyValue* params);
  using RegisterCallback = void (*)(KilnProgressCallback callback);
  using ListCount = uint64_t (*)(void* list);
  using ListGet = void (*)(void* list, uint64_t i, KilnSolABI* out, uint32_t n);
  using ListDestroy = void (*)(void* list);
  using GetInfo = KeyValue* (*)(void* solver);
  using FreeInfo = void (*)(KeyValue* info);
  using Hint = void (*)(void* solver, const uint64_t* words);
  using DeviceCount = int32_t (*)();

  void* handle = nullptr;
  Init init = nullptr;  // looked up, never called
  GpuCreate solver_create = nullptr;
  Destroy solver_destroy = nullptr;
  Search solver_search = nullptr;
  RegisterCallback register_callback = nullptr;
  ListCount sol_list_count = nullptr;
  ListGet sol_list_get = nullptr;
  ListDestroy sol_list_destroy = nullptr;
  GetInfo solver_get_info = nullptr;
  FreeInfo solver_free_info = nullptr;
  Hint hint_solution = nullptr;
  CpuCreate cpu_solver_create = nullptr;
  Destroy cpu_solver_destroy = nullptr;
  Search cpu_solver_search = nullptr;
  RegisterCallback cpu_register_callback = nullptr;
  ListCount cpu_sol_list_count = nullptr;
  ListGet cpu_sol_list_get = nullptr;
  ListDestroy cpu_sol_list_destroy = nullptr;
  Hint cpu_hint_solution = nullptr;
  GetInfo cpu_solver_get_info = nullptr;
  FreeInfo cpu_solver_free_info = nullptr;
  DeviceCount gpu_device_count = nullptr;
};

// The filled table; load errors throw ("KilnSolver: failed to load ...",
// "KilnSolver: symbol not found: ...") and leave it unfilled. The plug-in
// takes vexo_const_str from the core when it is opened, so the core's
// symbols must be globally visible by then.
VEXO_BINDING_API const KilnDispatch& kiln_library();

}  // namespace vexo
