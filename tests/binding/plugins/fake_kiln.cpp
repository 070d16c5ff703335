// A stand-in for a cppint Kiln plug-in (libkiln_cppint.so), built in several
// shapes by definitions: FAKE_KILN_NO_CPU_SEARCH and FAKE_KILN_NO_DEVICE_COUNT
// lack required entries, FAKE_KILN_CPU_ONLY has only the required ones,
// FAKE_KILN_GPU_CREATE_ONLY adds the GPU create without the rest of the GPU
// set. Like the real builds it takes vexo_const_str from the loaded core.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexo/kiln_sol_abi.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

#define FAKE_API extern "C" __attribute__((visibility("default")))

extern "C" const char* vexo_const_str(const char* key);

namespace {
void* make_solver() { return std::malloc(1); }
[[maybe_unused]] vexo::KeyValue* make_info() {
  auto* a = static_cast<vexo::KeyValue*>(std::malloc(2 * sizeof(vexo::KeyValue)));
  a[0] = {strdup("version"), strdup(vexo_const_str("version"))};
  a[1] = {nullptr, nullptr};
  return a;
}
[[maybe_unused]] void free_info(vexo::KeyValue* a) {
  for (vexo::KeyValue* p = a; p->key != nullptr; ++p) {
    std::free(const_cast<char*>(p->key));
    std::free(const_cast<char*>(p->value));
  }
  std::free(a);
}
}  // namespace

#ifndef FAKE_KILN_NO_DEVICE_COUNT
FAKE_API int32_t vexo_kiln_gpu_device_count() { return 2; }
FAKE_API void* vexo_kiln_cpu_solver_create(void*, uint32_t, uint32_t, const void*, const uint32_t*,
                                           const uint32_t* const*, const void* const*) {
  return make_solver();
}
#endif
FAKE_API void vexo_kiln_cpu_solver_destroy(void* s) { std::free(s); }
#ifndef FAKE_KILN_NO_CPU_SEARCH
FAKE_API void* vexo_kiln_cpu_solver_search(void*, KilnSolABI*, uint32_t, const vexo::KeyValue*) { return nullptr; }
#endif
FAKE_API void vexo_kiln_cpu_register_callback(KilnProgressCallback) {}
FAKE_API uint64_t vexo_kiln_cpu_sol_list_count(void*) { return 0; }
FAKE_API void vexo_kiln_cpu_sol_list_get(void*, uint64_t, KilnSolABI*, uint32_t) {}
FAKE_API void vexo_kiln_cpu_sol_list_destroy(void*) {}

#if !defined(FAKE_KILN_CPU_ONLY)
FAKE_API void vexo_kiln_cpu_hint_solution(void*, const uint64_t*) {}
FAKE_API vexo::KeyValue* vexo_kiln_cpu_solver_get_info(void*) { return make_info(); }
FAKE_API void vexo_kiln_cpu_solver_free_info(vexo::KeyValue* a) { free_info(a); }
FAKE_API void* vexo_kiln_solver_create(void*, uint32_t, uint32_t, const void*, const uint32_t*,
                                       const uint32_t* const*, const void* const*, uint32_t) {
  return make_solver();
}
#endif

#if !defined(FAKE_KILN_CPU_ONLY) && !defined(FAKE_KILN_GPU_CREATE_ONLY)
FAKE_API int32_t vexo_kiln_init() { return 2; }
FAKE_API void vexo_kiln_solver_destroy(void* s) { std::free(s); }
FAKE_API void* vexo_kiln_solver_search(void*, KilnSolABI*, uint32_t, const vexo::KeyValue*) { return nullptr; }
FAKE_API void vexo_kiln_register_callback(KilnProgressCallback) {}
FAKE_API uint64_t vexo_kiln_sol_list_count(void*) { return 0; }
FAKE_API void vexo_kiln_sol_list_get(void*, uint64_t, KilnSolABI*, uint32_t) {}
FAKE_API void vexo_kiln_sol_list_destroy(void*) {}
FAKE_API vexo::KeyValue* vexo_kiln_solver_get_info(void*) { return make_info(); }
FAKE_API void vexo_kiln_solver_free_info(vexo::KeyValue* a) { free_info(a); }
FAKE_API void vexo_kiln_hint_solution(void*, const uint64_t*) {}
#endif
