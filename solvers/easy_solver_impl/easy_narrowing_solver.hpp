// The solver the cppint build exports: it searches in int64_t when the
// model's bound S = |constant| + sum |coefficient| fits 64 bits (see
// NarrowedModel), else in __int128 when it fits 128 bits, else in unbounded
// integers. Energies are widened where they leave the search (out cells,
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

namespace vexo::easy {

class EasyNarrowingSolver {
 public:
  using Wide = EasySolverImpl<energy_t, energy_t>;
  using Record = Wide::Record;
  using List = SolList<energy_t>;

  EasyNarrowingSolver(void* owner, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                      const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs) {
    const energy_t bound = NarrowedModel<int64_t>::magnitude_bound(degree_count, constant, term_counts, coeffs);
    if (!try_narrow<int64_t>(owner, bound, var_count, degree_count, constant, term_counts, literals, coeffs) &&
        !try_narrow<__int128>(owner, bound, var_count, degree_count, constant, term_counts, literals, coeffs)) {
      impl_ = std::make_unique<Wide>(owner, var_count, degree_count, constant, term_counts, literals, coeffs);
    }
  }

  EasyNarrowingSolver(const EasyNarrowingSolver&) = delete;
  EasyNarrowingSolver& operator=(const EasyNarrowingSolver&) = delete;

  // The width the search runs in: 64, 128, or 0 for unbounded integers;
  // tests read it to prove which path a model takes.
  int search_bits() const {
    return std::visit(
        [](const auto& impl) -> int {
          if constexpr (std::is_same_v<std::decay_t<decltype(impl)>, std::unique_ptr<Wide>>)
            return 0;
          else
            return IntTraits<typename std::decay_t<decltype(impl)>::W>::kBits;
        },
        impl_);
  }

  List* search(Record* out, const KeyValue* params) {
    return std::visit(
        [&](auto& impl) -> List* {
          if constexpr (std::is_same_v<std::decay_t<decltype(impl)>, std::unique_ptr<Wide>>) {
            return impl->search(out, params);
          } else {
            using W = typename std::decay_t<decltype(impl)>::W;
            const std::unique_ptr<SolList<W>> narrow(impl.solver->search(out, params));
            if (!narrow) return nullptr;
            auto list = std::make_unique<List>();
            list->entries.reserve(narrow->entries.size());
            for (auto& e : narrow->entries)
              list->entries.push_back({NarrowedModel<W>::widen(e.energy), std::move(e.bits), e.tts});
            return list.release();
          }
        },
        impl_);
  }

  template <class TextSource>
  KeyValue* get_info(TextSource&& text_of) const {
    return std::visit(
        [&](const auto& impl) -> KeyValue* {
          if constexpr (std::is_same_v<std::decay_t<decltype(impl)>, std::unique_ptr<Wide>>)
            return impl->get_info(text_of);
          else
            return impl.solver->get_info(text_of);
        },
        impl_);
  }

  static void free_info(KeyValue* info) { Wide::free_info(info); }

 private:
  // A search in W over a narrowed copy of the coefficients; the copy is
  // declared first so that it outlives the solver that borrows it.
  template <class Width>
  struct Narrow {
    using W = Width;
    std::unique_ptr<NarrowedModel<W>> model;
    std::unique_ptr<EasySolverImpl<W, W, NarrowedEnergyTraits<W>>> solver;
  };

  template <class W>
  bool try_narrow(void* owner, const energy_t& bound, uint32_t var_count, uint32_t degree_count,
                  const energy_t* constant, const uint32_t* term_counts, const uint32_t* const* literals,
                  const energy_t* const* coeffs) {
    if (!NarrowedModel<W>::fits(bound)) return false;
    Narrow<W> narrow;
    narrow.model = NarrowedModel<W>::try_build(var_count, degree_count, constant, term_counts, literals, coeffs,
                                               "EasySolver");
    if (!narrow.model) return false;
    narrow.solver = std::make_unique<EasySolverImpl<W, W, NarrowedEnergyTraits<W>>>(
        owner, narrow.model->model(), degree_count, term_counts, NarrowedEnergyTraits<W>(bound));
    impl_ = std::move(narrow);
    return true;
  }

  std::variant<std::unique_ptr<Wide>, Narrow<int64_t>, Narrow<__int128>> impl_;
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
