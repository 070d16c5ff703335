// The solver the exhaustive plug-in's cppint build exports. At create it
// runs the model in the narrowest fixed-width engine that holds it exactly
// (FullscanChoice), GPU context included, else in unbounded integers on CPU
// threads. Energies are widened where they leave the engine (out cells,
// lists, callbacks; printed lines are exact in every width), so what a
// caller observes is the same on every path; only the speed differs. The
// information pairs end with "search_bits": the engine's energy width, or
// 0 for unbounded integers. The fixed-width builds export
// ExhaustiveSolverImpl itself (ExhaustivePluginSolver below).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "solvers/exhaustive_cpu_impl/exhaustive_result_list.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_solver_impl.hpp"
#include "solvers/exhaustive_cpu_impl/sol_delta_unbounded.hpp"
#include "solvers/vexo_exhaustive/excuda_engine.hpp"
#include "solvers/vexo_exhaustive/fullscan_choice.hpp"
#include "vexo/energy.hpp"
#include "vexo/info_array.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowed_energy_traits.hpp"
#include "vexo/narrowed_model.hpp"

namespace vexo::exhaustive {

// A fixed-width engine's solver over a narrowed model, with the GPU context
// entries of that engine.
template <class C, class E>
using NarrowedExhaustiveSolver = ExhaustiveSolverImpl<C, E, NarrowedEnergyTraits<E>>;

// Engines: the engine list (a FullscanEngineList), narrowest first; Gpu<C,
// E>: the GPU context entries of an engine (available, ctx_create,
// ctx_destroy), ExcudaEngine on the process runtime.
template <class Engines, template <class, class> class Gpu = exhaustive_cuda::ExcudaEngine>
class ExhaustiveNarrowingSolver {
 public:
  using Choice = typename FullscanChoiceOf<Engines>::type;
  using Wide = ExhaustiveSolverImpl<energy_t, energy_t>;
  using List = ExhaustiveResultList<energy_t>;

  ExhaustiveNarrowingSolver(void* owner, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                            const uint32_t* term_counts, const uint32_t* const* literals,
                            const energy_t* const* coeffs, int32_t gpu_request)
      : choice_(var_count, degree_count, constant, term_counts, literals, coeffs, "ExhaustiveSolver") {
    choice_.visit(
        [&](const auto& model) {
          using M = std::decay_t<decltype(model)>;
          using C = typename M::Coeff;
          using E = typename M::Energy;
          using Solver = NarrowedExhaustiveSolver<C, E>;
          using Entries = Gpu<C, E>;
          narrow_ = std::make_unique<Solver>(
              owner, var_count, degree_count, model.constant(), term_counts, literals, model.coeffs(), gpu_request,
              typename Solver::GpuEntries{&Entries::available, &Entries::ctx_create, &Entries::ctx_destroy},
              NarrowedEnergyTraits<E>(choice_.range().bound));
        },
        [&] {
          wide_ = std::make_unique<Wide>(owner, var_count, degree_count, constant, term_counts, literals, coeffs,
                                         gpu_request);
        });
  }

  ExhaustiveNarrowingSolver(const ExhaustiveNarrowingSolver&) = delete;
  ExhaustiveNarrowingSolver& operator=(const ExhaustiveNarrowingSolver&) = delete;

  // The energy width the search runs in (32, 64 or 128), or 0 for
  // unbounded integers.
  int search_bits() const { return choice_.path_bits(); }

  // The GPU context of the narrow engine's solver, or null.
  const void* gpu_ctx() const {
    return visit([](const auto& solver) -> const void* { return solver.gpu_ctx(); });
  }

  using Record = typename Wide::Record;

  List* search(Record* out, const KeyValue* params) {
    return visit([&](auto& solver) -> List* { return widened(solver.search(out, params)); });
  }

  KeyValue* get_info() const {
    std::vector<std::pair<std::string, std::string>> pairs =
        visit([](const auto& solver) { return solver.info_pairs(); });
    pairs.emplace_back("search_bits", std::to_string(search_bits()));
    return make_info_array(pairs);
  }

  static void free_info(KeyValue* info) { free_info_array(info); }

 private:
  template <class Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(
        [&](const auto& narrow) -> decltype(auto) {
          if constexpr (std::is_same_v<std::decay_t<decltype(narrow)>, std::monostate>)
            return fn(*wide_);
          else
            return fn(*narrow);
        },
        narrow_);
  }

  static List* widened(List* list) { return list; }

  // A narrow engine's list with every energy widened.
  template <class E>
  static List* widened(ExhaustiveResultList<E>* narrow_list) {
    const std::unique_ptr<ExhaustiveResultList<E>> narrow(narrow_list);
    if (!narrow) return nullptr;
    auto list = std::make_unique<List>();
    list->entry_words = std::move(narrow->entry_words);
    list->entry_tts = std::move(narrow->entry_tts);
    list->entry_energies.reserve(narrow->entry_energies.size());
    for (const E& e : narrow->entry_energies) list->entry_energies.push_back(widen_integer<E>(e));
    return list.release();
  }

  // Declared first: the narrowed model outlives the solver that reads it.
  Choice choice_;
  typename FullscanChoiceOf<Engines>::template Owners<NarrowedExhaustiveSolver> narrow_;
  std::unique_ptr<Wide> wide_;
};

// The solver type a build exports for its coefficient and energy types, and
// how its create entry makes one.
template <class C, class E, bool kFixed = IntTraits<E>::kBounded>
struct ExhaustivePluginSolver {
  using type = ExhaustiveSolverImpl<C, E>;
  static type* create(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                      const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                      int32_t gpu_request) {
    using Gpu = exhaustive_cuda::ExcudaEngine<C, E>;
    return new type(owner, var_count, degree_count, constant, term_counts, literals, coeffs, gpu_request,
                    {&Gpu::available, &Gpu::ctx_create, &Gpu::ctx_destroy});
  }
};
template <class C, class E>
struct ExhaustivePluginSolver<C, E, false> {
  using type = ExhaustiveNarrowingSolver<FullscanEngines>;
  static type* create(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                      const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                      int32_t gpu_request) {
    return new type(owner, var_count, degree_count, constant, term_counts, literals, coeffs, gpu_request);
  }
};

}  // namespace vexo::exhaustive
