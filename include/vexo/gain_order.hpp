// GainOrder: how a search decides with flip gains. A fixed-width energy
// keeps gains modulo 2^bits: every energy fits E, but a gain (a difference
// of two energies) may need one bit more, so its stored sign can lie. At the
// current energy e, e + g (wrapping) is the neighbour's exact energy, which
// gives the exact sign; within one sign, the stored bits read as unsigned
// order the exact gains (a negative gain G reads as G + 2^bits), so heap keys
// stay valid while e moves on. The unbounded energy needs neither step.
#pragma once

#include <cstdint>

#include "vexo/energy.hpp"
#include "vexo/int_traits.hpp"

namespace vexo {

template <class E, bool Bounded = IntTraits<E>::kBounded>
struct GainOrder;

template <class E>
struct GainOrder<E, true> {
  using ET = IntTraits<E>;
  using Key = decltype(ET::unsigned_of(E(0)));

  // -1, 0 or 1: the sign of the exact gain g of a flip at energy e.
  static int sign(E e, E g) {
    if (g == 0) return 0;
    return ET::add(e, g) < e ? -1 : 1;
  }
  // Orders the exact gains of one sign; a key never compares gains of two.
  static Key key(E g) { return ET::unsigned_of(g); }
};

template <class E>
struct GainOrder<E, false> {
  using Key = E;

  static int sign(const E&, const E& g) { return IntTraits<E>::sign(g); }
  static const E& key(const E& g) { return g; }
};

}  // namespace vexo
