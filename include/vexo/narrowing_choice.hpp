// NarrowingChoice: the engine a cppint plug-in build runs one model in.
// Each plug-in lists the fixed-width engines it can run, narrowest first;
// at create the choice takes the first engine that holds the model exactly
// and keeps the model's narrowed copy for it, or none, and the plug-in then
// falls back to its unbounded engine. Energies leave a narrow engine widened
// (NarrowedEnergyTraits), so only the speed tells the paths apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/narrowed_model.hpp"

namespace vexo {

// What decides whether an engine holds a model: S = |constant| + sum
// |coefficient| bounds every energy (a flip changes one by at most 2S), and
// the largest |coefficient|, where the linear terms of one variable count
// together (the model form keeps their sum as one coefficient). bound is -1
// for tables that the unbounded model's own checks must report.
struct ModelRange {
  energy_t bound = -1;
  energy_t max_coeff = 0;

  // Without the literal tables each linear term counts alone.
  static ModelRange of(uint32_t degree_count, const energy_t* constant, const uint32_t* term_counts,
                       const energy_t* const* coeffs) {
    return of(0, degree_count, constant, term_counts, nullptr, coeffs);
  }

  static ModelRange of(uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                       const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs) {
    ModelRange range;
    range.bound = NarrowedModel<int64_t>::magnitude_bound(degree_count, constant, term_counts, coeffs);
    if (range.bound < 0) return range;
    for (uint32_t d = 0; d < degree_count; ++d) {
      for (uint32_t k = 0; k < term_counts[d]; ++k) {
        const energy_t c = abs(coeffs[d][k]);
        if (range.max_coeff < c) range.max_coeff = c;
      }
    }
    if (degree_count == 0 || term_counts[0] == 0 || literals == nullptr || literals[0] == nullptr) return range;
    std::vector<energy_t> linear(var_count);
    for (uint32_t k = 0; k < term_counts[0]; ++k) {
      const uint32_t v = literals[0][k] & kVarMask;
      if (v >= var_count) continue;  // the model's own checks report it
      linear[v] += abs(coeffs[0][k]);
      if (range.max_coeff < linear[v]) range.max_coeff = linear[v];
    }
    return range;
  }

  bool valid() const { return bound >= 0; }
};

// A fixed-width engine with coefficients in C and energies in E. It holds a
// model when every coefficient fits C and Headroom * S fits E: 2 keeps every
// flip gain exact, 1 suffices for an engine whose gains may wrap as long as
// every energy fits. An engine with other needs gives its own holds().
template <class C, class E, int Headroom = 2>
struct NarrowEngine {
  using Coeff = C;
  using Energy = E;

  static bool holds(const ModelRange& range) {
    return range.valid() && range.max_coeff <= widen_integer<C>(IntTraits<C>::kMax) &&
           energy_t(Headroom) * range.bound <= widen_integer<E>(IntTraits<E>::kMax);
  }
};

template <class... Engines>
class NarrowingChoice {
 public:
  // The tables are those of the create entry; the literal tables stay the
  // caller's and the narrowed copy borrows them.
  NarrowingChoice(uint32_t var_count, uint32_t degree_count, const energy_t* constant, const uint32_t* term_counts,
                  const uint32_t* const* literals, const energy_t* const* coeffs, std::string_view solver)
      : range_(ModelRange::of(var_count, degree_count, constant, term_counts, literals, coeffs)) {
    choose(std::index_sequence_for<Engines...>{}, var_count, degree_count, constant, term_counts, literals, coeffs,
           solver);
  }

  bool narrowed() const { return model_.index() != 0; }

  // The energy width of the chosen engine: 16 to 128, or 0 for the
  // unbounded fallback. Tests and information pairs read it.
  int path_bits() const {
    return std::visit(
        [](const auto& m) -> int {
          if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
            return 0;
          else
            return IntTraits<typename std::decay_t<decltype(*m)>::Energy>::kBits;
        },
        model_);
  }

  const ModelRange& range() const { return range_; }

  // Calls narrow(model), model the chosen engine's NarrowedModel<C, E>, or
  // wide() when no engine holds the model; returns what it returns. The
  // model lives as long as this choice.
  template <class Narrow, class Wide>
  decltype(auto) visit(Narrow&& narrow, Wide&& wide) const {
    return std::visit(
        [&](const auto& m) -> decltype(auto) {
          if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
            return wide();
          else
            return narrow(*m);
        },
        model_);
  }

 private:
  template <size_t... I>
  void choose(std::index_sequence<I...>, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
              const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs,
              std::string_view solver) {
    (void)(... || try_engine<I, Engines>(var_count, degree_count, constant, term_counts, literals, coeffs, solver));
  }

  template <size_t I, class Engine>
  bool try_engine(uint32_t var_count, uint32_t degree_count, const energy_t* constant, const uint32_t* term_counts,
                  const uint32_t* const* literals, const energy_t* const* coeffs, std::string_view solver) {
    if (!Engine::holds(range_)) return false;
    model_.template emplace<I + 1>(Model<Engine>::build(var_count, degree_count, constant, term_counts, literals,
                                                        coeffs, solver));
    return true;
  }

  template <class Engine>
  using Model = NarrowedModel<typename Engine::Coeff, typename Engine::Energy>;

  ModelRange range_;
  std::variant<std::monostate, std::unique_ptr<Model<Engines>>...> model_;
};

}  // namespace vexo
