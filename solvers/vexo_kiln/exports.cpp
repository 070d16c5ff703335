// The entries of the Kiln plug-in, instantiated once per build for the
// variant's coefficient and energy types (vexo/variant.hpp): the CPU solver
// (vexo_kiln_cpu_) and the GPU solver over the build's device layer.
// KilnPlugin says what each entry does in this build; each entry is a line
// or two, and exceptions pass through.
#include <cstdint>
#include <stdexcept>

#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_plugin.hpp"
#include "vexo/c/common.h"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Plugin = vexo::kiln::KilnPlugin<C, E>;
using Solver = Plugin::CpuSolver;
using List = Plugin::CpuList;
using Out = Plugin::Out;
using GpuSolver = Plugin::GpuSolver;
using GpuList = Plugin::GpuList;
}  // namespace

VEXO_API Solver* vexo_kiln_cpu_solver_create(void* owner, uint32_t var_count, uint32_t degree_count,
                                             const E* constant, const uint32_t* term_counts,
                                             const uint32_t* const* literals, const C* const* coeffs) {
  return new Solver(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
}

VEXO_API void vexo_kiln_cpu_solver_destroy(Solver* solver) { delete solver; }

VEXO_API List* vexo_kiln_cpu_solver_search(Solver* solver, Out* out, uint32_t var_count,
                                           const vexo::KeyValue* params) {
  return Plugin::cpu_search(*solver, *out, var_count, params);
}

VEXO_API void vexo_kiln_cpu_register_callback(KilnProgressCallback callback) { Plugin::register_progress(callback); }

VEXO_API uint64_t vexo_kiln_cpu_sol_list_count(const List* list) { return Plugin::cpu_list_count(list); }

VEXO_API void vexo_kiln_cpu_sol_list_get(const List* list, uint64_t i, Out* out, uint32_t var_count) {
  if (list == nullptr) throw std::out_of_range("PowerBestSols: no list");
  Plugin::cpu_list_get(*list, i, *out, var_count);
}

VEXO_API void vexo_kiln_cpu_sol_list_destroy(List* list) { delete list; }

VEXO_API void vexo_kiln_cpu_hint_solution(Solver* solver, const uint64_t* words) { solver->hint(words); }

VEXO_API vexo::KeyValue* vexo_kiln_cpu_solver_get_info(const Solver* solver) { return solver->get_info(); }

VEXO_API void vexo_kiln_cpu_solver_free_info(vexo::KeyValue* info) { Solver::free_info(info); }

VEXO_API int vexo_kiln_init() { return Plugin::init().device_count(); }

VEXO_API int vexo_kiln_gpu_device_count() { return Plugin::device_count(); }

VEXO_API const char* vexo_kiln_device_prop_name(int device) { return Plugin::init().device_prop(device).name.c_str(); }

VEXO_API int vexo_kiln_device_prop_multiProcessorCount(int device) {
  return Plugin::init().device_prop(device).multiprocessor_count;
}

VEXO_API GpuSolver* vexo_kiln_solver_create(const void* owner, uint32_t var_count, uint32_t degree_count,
                                            const E* constant, const uint32_t* term_counts,
                                            const uint32_t* const* literals, const C* const* coeffs,
                                            uint32_t devices) {
  return Plugin::gpu_create(owner, var_count, degree_count, constant, term_counts, literals, coeffs, devices);
}

VEXO_API void vexo_kiln_solver_destroy(GpuSolver* solver) { Plugin::gpu_destroy(solver); }

VEXO_API GpuList* vexo_kiln_solver_search(GpuSolver* solver, Out* out, uint32_t var_count,
                                          const vexo::KeyValue* params) {
  return Plugin::gpu_search(*solver, *out, var_count, params);
}

VEXO_API size_t vexo_kiln_sol_list_count(const GpuList* list) { return Plugin::gpu_list_count(list); }

VEXO_API void vexo_kiln_sol_list_get(const GpuList* list, size_t i, Out* out, uint32_t var_count) {
  if (list == nullptr) throw std::out_of_range("KilnSolList: no list");
  Plugin::gpu_list_get(*list, i, *out, var_count);
}

VEXO_API void vexo_kiln_sol_list_destroy(GpuList* list) { delete list; }

VEXO_API vexo::KeyValue* vexo_kiln_solver_get_info(const GpuSolver* solver) { return Plugin::gpu_info(*solver); }

VEXO_API void vexo_kiln_solver_free_info(vexo::KeyValue* info) { vexo::free_info_array(info); }

VEXO_API void vexo_kiln_register_callback(KilnProgressCallback callback) { Plugin::register_progress(callback); }

VEXO_API void vexo_kiln_hint_solution(GpuSolver*, const uint64_t* words) { Plugin::gpu_hint(words); }

VEXO_API uint64_t vexo_kiln_solver_flip_count(const GpuSolver* solver) { return solver->flip_count(); }

VEXO_API uint64_t vexo_hash(uint64_t count, const uint64_t* words) { return Plugin::hash(count, words); }
