// The narrowing choice of the exhaustive solver's cppint build over the
// fixed-width engines (fullscan_engines.hpp): the first engine whose
// coefficients hold every coefficient and whose energies hold twice the
// model's bound, so that every energy and every flip gain is exact, on CPU
// threads and in the search kernel alike.
#pragma once

#include <memory>
#include <variant>

#include "solvers/vexo_exhaustive/fullscan_engines.hpp"
#include "vexo/narrowing_choice.hpp"

namespace vexo::exhaustive {

template <class List>
struct FullscanChoiceOf;
template <class... Engines>
struct FullscanChoiceOf<FullscanEngineList<Engines...>> {
  using type = NarrowingChoice<NarrowEngine<typename Engines::Coeff, typename Engines::Energy>...>;
  // One owner per engine of an object templated on <C, E>, or none.
  template <template <class, class> class T>
  using Owners = std::variant<std::monostate, std::unique_ptr<T<typename Engines::Coeff, typename Engines::Energy>>...>;
};

using FullscanChoice = FullscanChoiceOf<FullscanEngines>::type;

}  // namespace vexo::exhaustive
