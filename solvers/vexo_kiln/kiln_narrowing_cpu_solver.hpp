// The CPU solver of the cppint build: over the engines it is given,
// narrowest first (NarrowEngine<C, E>), it searches with the Kiln CPU
// engine of the first one that holds the model (see NarrowingChoice), else
// with the engine of unbounded integers. Energies are widened where they
// leave the engine: the out-record and the list here, the callbacks through
// the relay owner; printed lines carry the same decimal on every path. So a
// caller sees the same on every path and only the speed differs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "solvers/vexo_kiln/kiln_widening_relay.hpp"
#include "solvers/vexo_kiln/narrowed_engine.hpp"
#include "solvers/vexo_kiln/narrowed_params.hpp"
#include "solvers/vexo_kiln/power_solver_impl.hpp"
#include "solvers/vexo_kiln/wide_kiln_records.hpp"
#include "vexo/energy.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowed_energy_traits.hpp"
#include "vexo/narrowing_choice.hpp"

namespace vexo::kiln {

// The information pair that names the energy width a cppint engine
// searches in (32, 64, 128), "0" for unbounded integers, as in the
// exhaustive solver's cppint build.
inline constexpr const char* kSearchBitsKey = "search_bits";

// A CPU search of any engine with its record and list widened.
template <class C, class E>
WideSolList* search_widened(PowerSolverImpl<C, E>& solver, WideOutRecord& out, uint32_t var_count,
                            const KeyValue* params) {
  detail::PowerSol<E> record(var_count);
  const std::unique_ptr<PowerBestSols<E>> list = solver.search(record, params);
  std::unique_ptr<WideSolList> wide = widened_list(list.get());
  write_wide_out(record, out);
  return wide.release();
}

template <class... Engines>
class KilnNarrowingCpuSolver {
 public:
  using Wide = PowerSolverImpl<energy_t, energy_t>;
  using List = WideSolList;
  using Out = WideOutRecord;

  // The tables must outlive the solver.
  KilnNarrowingCpuSolver(void* owner, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                         const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs)
      : choice_(var_count, degree_count, constant, term_counts, literals, coeffs, "KilnSolver"),
        impl_(choice_.visit(
            [&](const auto& model) -> Impl {
              using C = typename std::decay_t<decltype(model)>::Coeff;
              using E = typename std::decay_t<decltype(model)>::Energy;
              relay_ = std::make_unique<RelayOwner>(RelayOwner::make<E>(owner, true));
              return Narrow<C, E>{NarrowedEnergyTraits<E>(choice_.range().bound),
                                  std::make_unique<PowerSolverImpl<C, E>>(relay_.get(), var_count, degree_count,
                                                                          model.constant(), term_counts, literals,
                                                                          model.coeffs())};
            },
            [&]() -> Impl {
              relay_ = std::make_unique<RelayOwner>(RelayOwner::make<energy_t>(owner, true));
              return std::make_unique<Wide>(relay_.get(), var_count, degree_count, constant, term_counts, literals,
                                            coeffs);
            })) {}

  KilnNarrowingCpuSolver(const KilnNarrowingCpuSolver&) = delete;
  KilnNarrowingCpuSolver& operator=(const KilnNarrowingCpuSolver&) = delete;

  // The energy width the search runs in, or 0 for unbounded integers;
  // tests read it to prove which path a model takes.
  int search_bits() const { return choice_.path_bits(); }

  List* search(Out& out, uint32_t var_count, const KeyValue* params) {
    return std::visit(
        [&](auto& impl) -> List* {
          if constexpr (is_wide<decltype(impl)>) {
            return search_widened(*impl, out, var_count, params);
          } else {
            const NarrowedParams<typename std::decay_t<decltype(impl)>::E> narrowed(params, impl.traits);
            return search_widened(*impl.solver, out, var_count, narrowed.get());
          }
        },
        impl_);
  }

  void hint(const uint64_t* words) {
    std::visit([&](auto& impl) { engine(impl).hint(words); }, impl_);
  }

  KeyValue* get_info() const {
    auto pairs = std::visit([](const auto& impl) { return engine(impl).info_pairs(); }, impl_);
    pairs.emplace_back(kSearchBitsKey, std::to_string(search_bits()));
    return make_info_array(pairs);
  }

  static void free_info(KeyValue* info) { free_info_array(info); }

 private:
  template <class C, class E>
  using Narrow = NarrowedEngine<PowerSolverImpl, C, E>;
  using Impl = EngineVariant<Wide, PowerSolverImpl, Engines...>;
  template <class T>
  static constexpr bool is_wide = is_wide_engine<T, Wide>;

  template <class T>
  static auto& engine(T& impl) {
    if constexpr (is_wide<T>) {
      return *impl;
    } else {
      return *impl.solver;
    }
  }

  // Declared in this order: the narrowed tables and the relay owner
  // outlive the engine that borrows them.
  NarrowingChoice<Engines...> choice_;
  std::unique_ptr<RelayOwner> relay_;
  Impl impl_;
};

}  // namespace vexo::kiln
