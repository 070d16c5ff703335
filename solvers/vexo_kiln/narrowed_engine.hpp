// What a narrowing solver of the cppint build holds: the unbounded engine
// Wide, or the Solver<C, E> of one fixed-width engine with the reader that
// turns the caller's target texts into that engine's energies.
#pragma once

#include <memory>
#include <type_traits>
#include <variant>

#include "vexo/narrowed_energy_traits.hpp"

namespace vexo::kiln {

template <template <class, class> class Solver, class Coeff, class Energy>
struct NarrowedEngine {
  using C = Coeff;
  using E = Energy;
  NarrowedEnergyTraits<E> traits;
  std::unique_ptr<Solver<C, E>> solver;
};

template <class Wide, template <class, class> class Solver, class... Engines>
using EngineVariant = std::variant<std::unique_ptr<Wide>,
                                   NarrowedEngine<Solver, typename Engines::Coeff, typename Engines::Energy>...>;

// True for the alternative that holds the unbounded engine.
template <class T, class Wide>
inline constexpr bool is_wide_engine = std::is_same_v<std::decay_t<T>, std::unique_ptr<Wide>>;

}  // namespace vexo::kiln
