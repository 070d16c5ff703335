// KilnPlugin<C, E>: what each C entry of the Kiln plug-in does in the build
// of coefficient type C and energy type E, over the device layer of
// kiln_device_layer.hpp. The fixed-width builds run their own engines; the
// cppint build (E = energy_t) runs the narrowing solvers over the engines
// of all fixed-width builds, falling back to unbounded integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_cpu_entries.hpp"
#include "solvers/vexo_kiln/kiln_device_layer.hpp"
#include "solvers/vexo_kiln/kiln_engines.hpp"
#include "solvers/vexo_kiln/kiln_gpu_entries.hpp"
#include "solvers/vexo_kiln/kiln_narrowing_cpu_solver.hpp"
#include "solvers/vexo_kiln/kiln_narrowing_gpu_solver.hpp"
#include "solvers/vexo_kiln/kiln_widening_relay.hpp"
#include "solvers/vexo_kiln/wide_kiln_records.hpp"
#include "vexo/energy.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowing_choice.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo::kiln {

// The fixed-width build, where each entry forwards to the engine and free functions of this one C
// and E, and records and lists keep E as it is. No narrowing or widening happens on this path.
template <class C, class E>
struct KilnPlugin {
  using CpuSolver = PowerSolverImpl<C, E>;
  using CpuList = PowerBestSols<E>;
  using GpuSolver = KilnSolverImpl<C, E>;
  using GpuList = KilnSolList<E>;
  using Out = KilnOutRecord<E>;
  using Layer = PluginDeviceLayer;

  // Every GPU entry of this build uses this singleton, found with this build's kernel. gpu_create
  // and gpu_search therefore both see the same device numbering.
  static KilnInitImpl& init() { return Layer::init<C, E>(); }
  // The count comes from gpu_device_count over this build's kernel, not from init(), so the
  // singleton is not forced into being here.
  static int device_count() { return gpu_device_count(Layer::runtime(), Layer::kernel<C, E>()); }

  // Energies reach the callback in E itself, so it is registered directly, with no relay.
  static void register_progress(KilnProgressCallback callback) { register_callback(callback); }

  static CpuList* cpu_search(CpuSolver& solver, Out& out, uint32_t n, const KeyValue* params) {
    return vexo::kiln::cpu_search(solver, out, n, params);
  }
  // A null list counts as empty, so a caller can ask the count of a search that returned no list.
  static uint64_t cpu_list_count(const CpuList* list) { return list == nullptr ? 0 : list->count(); }
  static void cpu_list_get(const CpuList& list, uint64_t i, Out& out, uint32_t n) {
    vexo::kiln::cpu_list_get(list, i, out, n);
  }

  static GpuSolver* gpu_create(const void* owner, uint32_t n, uint32_t degree_count, const E* constant,
                               const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                               uint32_t devices) {
    return create_gpu_solver<C, E>(Layer::runtime(), init(), owner, n, degree_count, constant, term_counts, literals,
                                   coeffs, devices);
  }
  // Goes through destroy_gpu_solver, which also takes the runtime because the solver owns device
  // copies.
  static void gpu_destroy(GpuSolver* solver) { destroy_gpu_solver(Layer::runtime(), solver); }
  static GpuList* gpu_search(GpuSolver& solver, Out& out, uint32_t n, const KeyValue* params) {
    // The environment pairs the runtime and this build's kernel with the same singleton gpu_create
    // gave the solver.
    const GpuSearchEnv env{Layer::runtime(), Layer::kernel<C, E>(), init()};
    return gpu_solver_search(env, solver, out, n, params);
  }
  static size_t gpu_list_count(const GpuList* list) { return list == nullptr ? 0 : list->entries.size(); }
  // sol_list_get throws std::invalid_argument when n's word count differs from the entry's, and
  // copies the words only for 1 <= n <= kMaxCopiedVarCount.
  static void gpu_list_get(const GpuList& list, size_t i, Out& out, uint32_t n) { sol_list_get(list, i, out, n); }
  static KeyValue* gpu_info(const GpuSolver& solver) { return gpu_solver_info(Layer::runtime(), solver); }
  static void gpu_hint(const uint64_t* words) { gpu_hint_solution<C, E>(words); }
  static uint64_t hash(uint64_t count, const uint64_t* words) { return gpu_hash<C, E>(count, words); }
};

// The narrowing solvers over every fixed-width engine (kiln_engines.hpp),
// each held with the default headroom: every energy and flip gain exact.
template <class List>
struct KilnNarrowingOf;
// Each engine of the list becomes one NarrowEngine in the same order, and both solvers get the
// same pack as the choice. The order the choice tries them in is the list's order.
template <class... Engines>
struct KilnNarrowingOf<EngineList<Engines...>> {
  using Choice = NarrowingChoice<NarrowEngine<typename Engines::Coeff, typename Engines::Energy>...>;
  using CpuSolver = KilnNarrowingCpuSolver<NarrowEngine<typename Engines::Coeff, typename Engines::Energy>...>;
  // An alias template, because the GPU solver also takes the device layer. Tests can then name it
  // over an emulated layer.
  template <class Layer>
  using GpuSolver =
      KilnNarrowingGpuSolver<Layer, NarrowEngine<typename Engines::Coeff, typename Engines::Energy>...>;
};

// A partial specialization, so that only the cppint build instantiates it.
template <class C, class E>
  requires std::is_same_v<E, energy_t>
struct KilnPlugin<C, E> {
  using CpuSolver = KilnNarrowingOf<KilnEngines>::CpuSolver;
  using CpuList = WideSolList;
  using GpuSolver = KilnNarrowingOf<KilnEngines>::GpuSolver<PluginDeviceLayer>;
  using GpuList = WideSolList;
  using Out = WideOutRecord;
  using Layer = PluginDeviceLayer;
  // The devices are found with the narrowest engine's kernel; every
  // engine's kernel is compiled for the same devices.
  using Probe = KilnEngines::First;

  static KilnInitImpl& init() { return Layer::init<typename Probe::Coeff, typename Probe::Energy>(); }
  static int device_count() {
    return gpu_device_count(Layer::runtime(), Layer::kernel<typename Probe::Coeff, typename Probe::Energy>());
  }

  // The narrowing solvers send callbacks through their relay owner, which widens each energy to
  // energy_t. So this registers the relayed form.
  static void register_progress(KilnProgressCallback callback) { register_relayed_callback(callback); }

  // The solver's search already fills the WideOutRecord and returns the widened list, whichever
  // engine ran.
  static CpuList* cpu_search(CpuSolver& solver, Out& out, uint32_t n, const KeyValue* params) {
    return solver.search(out, n, params);
  }
  static uint64_t cpu_list_count(const CpuList* list) { return list == nullptr ? 0 : list->entries.size(); }
  static void cpu_list_get(const CpuList& list, uint64_t i, Out& out, uint32_t n) { sol_list_get(list, i, out, n); }

  // C and E are energy_t here. create narrows the tables itself, and ends the process when the
  // devices asked for are not there.
  static GpuSolver* gpu_create(const void* owner, uint32_t n, uint32_t degree_count, const E* constant,
                               const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                               uint32_t devices) {
    return GpuSolver::create(owner, n, degree_count, constant, term_counts, literals, coeffs, devices);
  }
  // destroy accepts null. It frees a narrowed engine's device copies before the solver itself.
  static void gpu_destroy(GpuSolver* solver) { GpuSolver::destroy(solver); }
  static GpuList* gpu_search(GpuSolver& solver, Out& out, uint32_t n, const KeyValue* params) {
    return solver.search(out, n, params);
  }
  static size_t gpu_list_count(const GpuList* list) { return list == nullptr ? 0 : list->entries.size(); }
  static void gpu_list_get(const GpuList& list, size_t i, Out& out, uint32_t n) { sol_list_get(list, i, out, n); }
  static KeyValue* gpu_info(const GpuSolver& solver) { return solver.get_info(); }
  // Static, since no solver object is needed. The hint goes to each engine's running GPU search
  // and to the published unbounded CPU search.
  static void gpu_hint(const uint64_t* words) { GpuSolver::hint(words); }
  // Each engine checks the count against its own running search before the words are hashed.
  static uint64_t hash(uint64_t count, const uint64_t* words) { return GpuSolver::hash(count, words); }
};

}  // namespace vexo::kiln
