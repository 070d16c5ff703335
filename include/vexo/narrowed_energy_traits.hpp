// The energy traits of a search the cppint build runs in a fixed width W
// (see NarrowedModel): every energy leaves the search as the exact unbounded
// value, so out cells, lists, callbacks and printed lines are those of the
// unbounded search. A "target_energy" text is read as the unbounded build
// reads it and then clamped to [-S-1, S]: all energies lie in [-S, S], so a
// target at or above S is met by every energy and one below -S by none.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "vexo/abi_bigint.hpp"
#include "vexo/energy.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/narrowed_model.hpp"

namespace vexo {

template <class W>
class NarrowedEnergyTraits {
 public:
  using Out = abi_bigint;
  using Wide = EnergyTraits<energy_t>;
  using Narrowed = NarrowedModel<W>;

  // bound is the model's S, which NarrowedModel<W>::fits accepted.
  explicit NarrowedEnergyTraits(const energy_t& bound) : bound_(Narrowed::narrow(bound)) {}

  W parse_target(const std::string& solver, const std::string& text) const {
    return clamp(Wide::parse_target(solver, text));
  }

  // Any target in W with the same effect on the search.
  W clamp(const energy_t& target) const {
    const energy_t bound = Narrowed::widen(bound_);
    if (target >= bound) return bound_;
    if (target < -bound) return static_cast<W>(-bound_ - 1);
    return Narrowed::narrow(target);
  }
  static std::string to_decimal(const W& e) { return IntTraits<W>::to_string(e); }
  static void write_out(Out* cell, const W& e) { Wide::write_out(cell, Narrowed::widen(e)); }
  template <class Fn>
  static void with_handout(const W& e, Fn&& fn) {
    Wide::with_handout(Narrowed::widen(e), std::forward<Fn>(fn));
  }

 private:
  W bound_;
};

}  // namespace vexo
