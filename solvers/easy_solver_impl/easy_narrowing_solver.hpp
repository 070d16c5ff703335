// The solver the cppint build exports: it searches in int64_t when the
// model's bound S = |constant| + sum |coefficient| fits 64 bits with room
// for the flip gains (see NarrowingChoice), else in __int128 when it fits
// 128 bits, else in unbounded integers. Energies are widened where they leave the search (out cells,
// lists, callbacks, printed lines), so what a caller observes is the same
// on every path; only the speed differs. The fixed-width builds export
// EasySolverImpl itself (EasyPluginSolver below picks the type).
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>

#include "solvers/easy_solver_impl/easy_solver_impl.hpp"
#include "vexo/energy.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowed_energy_traits.hpp"
#include "vexo/narrowed_model.hpp"
#include "vexo/narrowing_choice.hpp"

namespace vexo::easy {

class EasyNarrowingSolver {
 public:
  using Wide = EasySolverImpl<energy_t, energy_t>;
  using Record = Wide::Record;
  using List = SolList<energy_t>;
  using Choice = NarrowingChoice<NarrowEngine<int64_t, int64_t>, NarrowEngine<__int128, __int128>>;

  EasyNarrowingSolver(void* owner, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                      const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs)
      : choice_(var_count, degree_count, constant, term_counts, literals, coeffs, "EasySolver"),
        impl_(choice_.visit(
            [&](const auto& model) -> Impl {
              using W = typename std::decay_t<decltype(model)>::Energy;
              return std::make_unique<Narrow<W>>(owner, model.model(), degree_count, term_counts,
                                                 NarrowedEnergyTraits<W>(choice_.range().bound));
            },
            [&]() -> Impl {
              return std::make_unique<Wide>(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
            })) {}

  EasyNarrowingSolver(const EasyNarrowingSolver&) = delete;
  EasyNarrowingSolver& operator=(const EasyNarrowingSolver&) = delete;

  // The width the search runs in: 64, 128, or 0 for unbounded integers;
  // tests read it to prove which path a model takes.
  int search_bits() const { return choice_.path_bits(); }

  List* search(Record* out, const KeyValue* params) {
    return std::visit([&](auto& impl) -> List* { return widened(impl->search(out, params)); }, impl_);
  }

  template <class TextSource>
  KeyValue* get_info(TextSource&& text_of) const {
    return std::visit([&](const auto& impl) -> KeyValue* { return impl->get_info(text_of); }, impl_);
  }

  static void free_info(KeyValue* info) { Wide::free_info(info); }

 private:
  static List* widened(List* list) { return list; }

  // The narrow search's list with every energy widened.
  template <class W>
  static List* widened(SolList<W>* narrow_list) {
    const std::unique_ptr<SolList<W>> narrow(narrow_list);
    if (!narrow) return nullptr;
    auto list = std::make_unique<List>();
    list->entries.reserve(narrow->entries.size());
    for (auto& e : narrow->entries) list->entries.push_back({widen_integer<W>(e.energy), std::move(e.bits), e.tts});
    return list.release();
  }

  template <class W>
  using Narrow = EasySolverImpl<W, W, NarrowedEnergyTraits<W>>;
  using Impl = std::variant<std::unique_ptr<Wide>, std::unique_ptr<Narrow<int64_t>>, std::unique_ptr<Narrow<__int128>>>;

  // Declared first: the narrowed model outlives the solver that borrows it.
  Choice choice_;
  Impl impl_;
};

// The solver type a build exports for its coefficient and energy types.
template <class C, class E>
struct EasyPluginSolver {
  using type = EasySolverImpl<C, E>;
};
template <>
struct EasyPluginSolver<energy_t, energy_t> {
  using type = EasyNarrowingSolver;
};

}  // namespace vexo::easy
