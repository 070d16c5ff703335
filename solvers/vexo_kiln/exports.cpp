// The entries of the Kiln plug-in, instantiated once per build for the
// variant's coefficient and energy types (vexo/variant.hpp): the CPU solver
// (vexo_kiln_cpu_) and the GPU solver over the process's CUDA runtime. Each
// entry is a line or two; exceptions pass through.
#include <cstdint>
#include <stdexcept>

#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_cpu_entries.hpp"
#include "solvers/vexo_kiln/kiln_gpu_entries.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/search_kernel_ref.hpp"
#include "vexo/c/common.h"
#include "vexo/device/process_runtime.hpp"
#include "vexo/variant.hpp"

namespace {
using C = vexo::variant::Coeff;
using E = vexo::variant::Energy;
using Solver = vexo::kiln::PowerSolverImpl<C, E>;
using List = vexo::kiln::PowerBestSols<E>;
using Out = vexo::kiln::KilnOutRecord<E>;
using GpuSolver = vexo::kiln::KilnSolverImpl<C, E>;
using GpuList = vexo::kiln::KilnSolList<E>;

// Every GPU entry reaches the CUDA runtime through this call, so all of them share the process's
// runtime.
vexo::device::Runtime& runtime() { return vexo::device::process_runtime(); }
// Looked up with this build's search kernel reference on each call; device counts, device
// properties, solver creation and search all go through it.
vexo::kiln::KilnInitImpl& init() { return vexo::kiln::KilnInitImpl::instance(vexo::kiln::search_kernel_ref<C, E>()); }
}  // namespace

// The caller owns the returned solver and gives it back only through vexo_kiln_cpu_solver_destroy,
// which deletes it.
VEXO_API Solver* vexo_kiln_cpu_solver_create(void* owner, uint32_t var_count, uint32_t degree_count,
                                             const E* constant, const uint32_t* term_counts,
                                             const uint32_t* const* literals, const C* const* coeffs) {
  return new Solver(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
}

VEXO_API void vexo_kiln_cpu_solver_destroy(Solver* solver) { delete solver; }

VEXO_API List* vexo_kiln_cpu_solver_search(Solver* solver, Out* out, uint32_t var_count,
                                           const vexo::KeyValue* params) {
  // Both solver and out are dereferenced, so neither may be null; the returned list belongs to the
  // caller until vexo_kiln_cpu_sol_list_destroy.
  return vexo::kiln::cpu_search(*solver, *out, var_count, params);
}

VEXO_API void vexo_kiln_cpu_register_callback(KilnProgressCallback callback) {
  // The CPU and GPU registration entries forward to the same register_callback.
  vexo::kiln::register_callback(callback);
}

// A null list reads as zero results, so a caller can count without checking first.
VEXO_API uint64_t vexo_kiln_cpu_sol_list_count(const List* list) { return list == nullptr ? 0 : list->count(); }

VEXO_API void vexo_kiln_cpu_sol_list_get(const List* list, uint64_t i, Out* out, uint32_t var_count) {
  // Getting from a null list throws std::out_of_range instead of dereferencing; the exception
  // passes through to the caller.
  if (list == nullptr) throw std::out_of_range("PowerBestSols: no list");
  vexo::kiln::cpu_list_get(*list, i, *out, var_count);
}

VEXO_API void vexo_kiln_cpu_sol_list_destroy(List* list) { delete list; }

VEXO_API void vexo_kiln_cpu_hint_solution(Solver* solver, const uint64_t* words) { solver->hint(words); }

VEXO_API vexo::KeyValue* vexo_kiln_cpu_solver_get_info(const Solver* solver) { return solver->get_info(); }

VEXO_API void vexo_kiln_cpu_solver_free_info(vexo::KeyValue* info) { Solver::free_info(info); }

// Takes the count from the initialisation object, while vexo_kiln_gpu_device_count below asks the
// runtime directly with the kernel reference.
VEXO_API int vexo_kiln_init() { return init().device_count(); }

VEXO_API int vexo_kiln_gpu_device_count() {
  return vexo::kiln::gpu_device_count(runtime(), vexo::kiln::search_kernel_ref<C, E>());
}

VEXO_API const char* vexo_kiln_device_prop_name(int device) {
  // The name comes from the initialisation object's properties for this device.
  return init().device_prop(device).name.c_str();
}

VEXO_API int vexo_kiln_device_prop_multiProcessorCount(int device) {
  return init().device_prop(device).multiprocessor_count;
}

VEXO_API GpuSolver* vexo_kiln_solver_create(const void* owner, uint32_t var_count, uint32_t degree_count,
                                            const E* constant, const uint32_t* term_counts,
                                            const uint32_t* const* literals, const C* const* coeffs,
                                            uint32_t devices) {
  // Built over the process runtime and the initialisation object; destroy it with
  // vexo_kiln_solver_destroy, which uses the same runtime.
  return vexo::kiln::create_gpu_solver<C, E>(runtime(), init(), owner, var_count, degree_count, constant,
                                             term_counts, literals, coeffs, devices);
}

VEXO_API void vexo_kiln_solver_destroy(GpuSolver* solver) { vexo::kiln::destroy_gpu_solver(runtime(), solver); }

VEXO_API GpuList* vexo_kiln_solver_search(GpuSolver* solver, Out* out, uint32_t var_count,
                                          const vexo::KeyValue* params) {
  // Each search gets a fresh environment of runtime, kernel reference and initialisation object;
  // only the solver, out record and parameters come from the caller.
  const vexo::kiln::GpuSearchEnv env{runtime(), vexo::kiln::search_kernel_ref<C, E>(), init()};
  return vexo::kiln::gpu_solver_search(env, *solver, *out, var_count, params);
}

// As on the CPU side, a null list gives zero entries, counted as the size of its entries vector.
VEXO_API size_t vexo_kiln_sol_list_count(const GpuList* list) { return list == nullptr ? 0 : list->entries.size(); }

VEXO_API void vexo_kiln_sol_list_get(const GpuList* list, size_t i, Out* out, uint32_t var_count) {
  // Null lists throw here too rather than being read.
  if (list == nullptr) throw std::out_of_range("KilnSolList: no list");
  vexo::kiln::gpu_sol_list_get(*list, i, *out, var_count);
}

VEXO_API void vexo_kiln_sol_list_destroy(GpuList* list) { delete list; }

VEXO_API vexo::KeyValue* vexo_kiln_solver_get_info(const GpuSolver* solver) {
  // The returned array is freed with vexo_kiln_solver_free_info, which calls free_info_array.
  return vexo::kiln::gpu_solver_info(runtime(), *solver);
}

VEXO_API void vexo_kiln_solver_free_info(vexo::KeyValue* info) { vexo::free_info_array(info); }

VEXO_API void vexo_kiln_register_callback(KilnProgressCallback callback) { vexo::kiln::register_callback(callback); }

VEXO_API void vexo_kiln_hint_solution(GpuSolver*, const uint64_t* words) {
  vexo::kiln::gpu_hint_solution<C, E>(words);
}

// The solver must not be null; its flip count is read directly.
VEXO_API uint64_t vexo_kiln_solver_flip_count(const GpuSolver* solver) { return solver->flip_count(); }

VEXO_API uint64_t vexo_hash(uint64_t count, const uint64_t* words) {
  // Forwards count and words unchanged to this build's gpu_hash.
  return vexo::kiln::gpu_hash<C, E>(count, words);
}
