// Everything a plug-in does differently per energy type: how a
// "target_energy" text is read (the solver's name heads the message when
// the text is refused), how an energy prints in decimal, and how an energy
// is handed out (an abi_bigint with malloc'd limbs for the unbounded type,
// the plain integer otherwise). The search itself is type-agnostic.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/abi_bigint.hpp"
#include "vexo/c/common.h"
#include "vexo/decimal_integer_text.hpp"
#include "vexo/int_traits.hpp"

namespace vexo {

template <class E>
struct EnergyTraits;

// Shared by the 32- and 64-bit energies: the target is std::stoll, keeping
// the low bits of the build's width.
template <class E>
struct FixedEnergyTraits {
  using Out = E;
  static E parse_target(const std::string& /*solver*/, const std::string& text) {
    return static_cast<E>(static_cast<uint64_t>(std::stoll(text)));
  }
  static std::string to_decimal(const E& e) { return IntTraits<E>::to_string(e); }
  static void write_out(Out* cell, const E& e) { *cell = e; }
  // Calls fn with a pointer to the energy as the callback receives it.
  template <class Fn>
  static void with_handout(const E& e, Fn&& fn) {
    fn(&e);
  }
};

template <>
struct EnergyTraits<int32_t> : FixedEnergyTraits<int32_t> {};
template <>
struct EnergyTraits<int64_t> : FixedEnergyTraits<int64_t> {};

template <>
struct EnergyTraits<__int128> : FixedEnergyTraits<__int128> {
  // An optional '-', then decimal digits up to the first other character;
  // no digit reads as 0 and the value wraps modulo 2^128. Never fails.
  static __int128 parse_target(const std::string& /*solver*/, const std::string& text) {
    using U = unsigned __int128;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    U value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + U(text[i] - '0');
    if (negative) value = U(0) - value;
    return static_cast<__int128>(value);
  }
};

template <>
struct EnergyTraits<energy_t> {
  using Out = abi_bigint;
  // A decimal integer of any size; any other text is refused with
  // std::invalid_argument naming the solver and the key.
  static energy_t parse_target(const std::string& solver, const std::string& text) {
    return parse_decimal_integer(solver, "target_energy", text);
  }
  static std::string to_decimal(const energy_t& e) { return e.str(); }
  static void write_out(Out* cell, const energy_t& e) { vexo::write_out(cell, e); }
  // The callback gets a temporary record whose limbs are freed after it
  // returns (also when it throws).
  template <class Fn>
  static void with_handout(const energy_t& e, Fn&& fn) {
    abi_bigint rec(e);
    struct Release {
      abi_bigint& r;
      ~Release() { std::free(r.limbs); }
    } release{rec};
    fn(&rec);
  }
};

}  // namespace vexo
