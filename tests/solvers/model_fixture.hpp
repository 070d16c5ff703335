// Test models for the shared plug-in code: a width-free model (literals and
// small integer coefficients), its per-degree tables in any variant's types,
// a brute-force energy and optimum in unbounded integers, readers of the
// energy cells a search writes, and the typed-test type list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"
#include "vexo/int_traits.hpp"

namespace vexo::testing_support {

template <class C_, class E_>
struct Variant {
  using C = C_;
  using E = E_;
};
using C16E32 = Variant<int16_t, int32_t>;
using C32E32 = Variant<int32_t, int32_t>;
using C32E64 = Variant<int32_t, int64_t>;
using C64E64 = Variant<int64_t, int64_t>;
using C64E128 = Variant<int64_t, __int128>;
using C128E128 = Variant<__int128, __int128>;
using CppInt = Variant<energy_t, energy_t>;
using AllVariants = ::testing::Types<C16E32, C32E32, C32E64, C64E64, C64E128, C128E128, CppInt>;

class VariantNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, C16E32>) return "c16e32";
    if (std::is_same_v<T, C32E32>) return "c32e32";
    if (std::is_same_v<T, C32E64>) return "c32e64";
    if (std::is_same_v<T, C64E64>) return "c64e64";
    if (std::is_same_v<T, C64E128>) return "c64e128";
    if (std::is_same_v<T, C128E128>) return "c128e128";
    return "cppint";
  }
};

// Exact value of any variant integer.
template <class T>
energy_t to_big(const T& v) {
  if constexpr (std::is_same_v<T, energy_t>) {
    return v;
  } else if constexpr (std::is_same_v<T, __int128>) {
    const bool negative = v < 0;
    const auto mag = negative ? (unsigned __int128)0 - (unsigned __int128)v : (unsigned __int128)v;
    energy_t out = energy_t(static_cast<uint64_t>(mag >> 64));
    out <<= 64;
    out += energy_t(static_cast<uint64_t>(mag));
    return negative ? energy_t(-out) : out;
  } else {
    return energy_t(static_cast<int64_t>(v));
  }
}

// Variant integer from an exact value that it can hold.
template <class T>
T from_big(const energy_t& v) {
  if constexpr (std::is_same_v<T, energy_t>) {
    return v;
  } else if constexpr (std::is_same_v<T, __int128>) {
    const bool negative = v < 0;
    const energy_t mag = negative ? energy_t(-v) : v;
    const auto lo = static_cast<uint64_t>(mag & energy_t(~uint64_t{0}));
    const auto hi = static_cast<uint64_t>(mag >> 64);
    const auto u = ((unsigned __int128)hi << 64) | lo;
    return negative ? (__int128)((unsigned __int128)0 - u) : (__int128)u;
  } else {
    return static_cast<T>(static_cast<int64_t>(v));
  }
}

// Exact value of an energy out cell: the carrier in the unbounded build,
// the variant's energy integer otherwise.
template <class Out>
energy_t out_to_big(const Out& v) {
  if constexpr (std::is_same_v<Out, abi_bigint>)
    return to_energy(v);
  else
    return to_big(v);
}

// Frees the limbs a carrier cell holds and leaves it empty; a fixed-width
// cell owns nothing.
template <class Out>
void release_out(Out& v) {
  if constexpr (std::is_same_v<Out, abi_bigint>) {
    std::free(v.limbs);
    v = abi_bigint();
  }
}

// A cell's exact value; the cell is released.
template <class Out>
energy_t take_out(Out& v) {
  const energy_t e = out_to_big(v);
  release_out(v);
  return e;
}

// A model free of any width: tables[d] holds the terms of degree d+1.
struct RawModel {
  struct Term {
    std::vector<uint32_t> lits;  // bit 31 = negated
    energy_t coeff;
  };
  uint32_t n = 0;
  energy_t constant = 0;
  std::vector<std::vector<Term>> tables;

  bool literal_true(uint32_t lit, const std::vector<uint64_t>& bits) const {
    const uint32_t v = lit & kVarMask;
    const bool b = (bits[v / 64] >> (v % 64)) & 1;
    return (lit & kNegatedBit) ? !b : b;
  }

  energy_t energy(const std::vector<uint64_t>& bits) const {
    energy_t e = constant;
    for (const auto& table : tables) {
      for (const Term& t : table) {
        bool all = true;
        for (uint32_t lit : t.lits) all = all && literal_true(lit, bits);
        if (all) e += t.coeff;
      }
    }
    return e;
  }

  std::vector<uint64_t> corner(bool ones) const {
    std::vector<uint64_t> bits((n + 63) / 64, 0);
    for (uint32_t v = 0; v < n; ++v) {
      if (ones) bits[v / 64] |= uint64_t{1} << (v % 64);
    }
    return bits;
  }
};

// Smallest energy over all 2^n assignments.
inline energy_t brute_force_min(const RawModel& m) {
  energy_t best = m.energy(m.corner(false));
  std::vector<uint64_t> bits((m.n + 63) / 64, 0);
  for (uint64_t a = 0; a < (uint64_t{1} << m.n); ++a) {
    bits.assign(bits.size(), 0);
    if (m.n > 0) bits[0] = a;
    best = std::min(best, m.energy(bits));
  }
  return best;
}

inline void flip_bit(std::vector<uint64_t>& bits, uint32_t v) { bits[v / 64] ^= uint64_t{1} << (v % 64); }

// Bits of a variant integer; the unbounded one counts as 128.
template <class T>
constexpr int width_bits() {
  if constexpr (std::is_same_v<T, energy_t>)
    return 128;
  else
    return IntTraits<T>::kBits;
}

// A kept flip gain against the exact one: a fixed-width E keeps gains
// modulo 2^bits, the unbounded one exactly.
template <class E>
bool same_gain(const E& kept, const energy_t& exact) {
  const energy_t diff = to_big(kept) - exact;
  if constexpr (std::is_same_v<E, energy_t>)
    return diff == 0;
  else
    return diff % (energy_t(1) << width_bits<E>()) == 0;
}

// Random model: degrees 1..max_degree (a degree with no room left stays
// empty), random negations, coefficients in [-max_coeff, max_coeff] with some
// exact duplicates of opposite sign so that contributions cancel.
inline RawModel random_model(std::mt19937_64& rng, uint32_t n, uint32_t degree_count, int max_coeff,
                             uint32_t max_terms) {
  RawModel m;
  m.n = n;
  m.constant = static_cast<int>(rng() % (2 * max_coeff + 1)) - max_coeff;
  m.tables.resize(degree_count);
  for (uint32_t d = 0; d < degree_count; ++d) {
    const uint32_t degree = d + 1;
    if (degree > n) continue;
    const uint32_t count = static_cast<uint32_t>(rng() % (max_terms + 1));
    for (uint32_t k = 0; k < count; ++k) {
      std::vector<uint32_t> vars(n);
      for (uint32_t v = 0; v < n; ++v) vars[v] = v;
      std::shuffle(vars.begin(), vars.end(), rng);
      RawModel::Term t;
      for (uint32_t j = 0; j < degree; ++j) t.lits.push_back(vars[j] | ((rng() & 1) ? kNegatedBit : 0));
      t.coeff = static_cast<int>(rng() % (2 * max_coeff + 1)) - max_coeff;
      m.tables[d].push_back(t);
      if (rng() % 5 == 0) {
        RawModel::Term twin = t;
        twin.coeff = -t.coeff;
        m.tables[d].push_back(twin);
      }
    }
  }
  return m;
}

// A three-variable model whose energy range bound [constant + negative
// coefficients, constant + positive coefficients] sits at a fixed-width
// energy type's limit or one step past it. `refused` names the bound that
// leaves E ("lower" or "upper"), or is null when the model fits.
struct EnergyBoundCase {
  std::string name;
  RawModel model;
  const char* refused;
};

template <class C, class E>
std::vector<EnergyBoundCase> energy_bound_cases() {
  const energy_t c = to_big(IntTraits<C>::kMax);
  const energy_t c_min = to_big(IntTraits<C>::kMin);
  const energy_t e_max = to_big(IntTraits<E>::kMax);
  const energy_t e_min = to_big(IntTraits<E>::kMin);
  const uint32_t neg = kNegatedBit;
  const auto model = [](energy_t constant, std::vector<std::vector<RawModel::Term>> tables) {
    RawModel m;
    m.n = 3;
    m.constant = std::move(constant);
    m.tables = std::move(tables);
    return m;
  };
  // 1 + C's minimum on every plain term over three variables: the all-ones
  // energy is 1 + 7 * C's minimum (-15032385535 with 32-bit coefficients).
  const RawModel seven = model(1, {{{{0}, c_min}, {{1}, c_min}, {{2}, c_min}},
                                   {{{0, 1}, c_min}, {{0, 2}, c_min}, {{1, 2}, c_min}},
                                   {{{0, 1, 2}, c_min}}});
  return {
      {"upper bound at the maximum", model(e_max - c, {{{{0}, c}}}), nullptr},
      {"upper bound one past the maximum", model(e_max - c + 1, {{{{0}, c}}}), "upper"},
      {"lower bound at the minimum", model(e_min + c, {{{{0}, -c}}}), nullptr},
      {"lower bound one past the minimum", model(e_min + c - 1, {{{{0}, -c}}}), "lower"},
      {"a negative term makes no room above", model(e_max - c + 1, {{{{1}, -c}, {{0}, c}}}), "upper"},
      {"a negated degree-3 term at the minimum", model(e_min + c, {{}, {}, {{{0 | neg, 1, 2 | neg}, -c}}}),
       nullptr},
      {"a negated degree-3 term one past the minimum",
       model(e_min + c - 1, {{}, {}, {{{0 | neg, 1, 2 | neg}, -c}}}), "lower"},
      {"unit steps up to the maximum", model(e_max - 3, {{{{0}, 1}, {{1}, 1}, {{2}, 1}}}), nullptr},
      {"unit steps, the last one past the maximum", model(e_max - 2, {{{{0}, 1}, {{1}, 1}, {{2}, 1}}}), "upper"},
      {"seven terms of the smallest coefficient", seven, 1 + 7 * c_min < e_min ? "lower" : nullptr},
  };
}

// The per-degree tables of a RawModel in the variant's types, laid out as
// the core hands them over; null pointers for empty tables.
template <class C, class E>
struct Tables {
  explicit Tables(const RawModel& m) : n(m.n), constant(from_big<E>(m.constant)) {
    for (const auto& table : m.tables) {
      counts.push_back(static_cast<uint32_t>(table.size()));
      lit_store.emplace_back();
      coeff_store.emplace_back();
      for (const auto& t : table) {
        lit_store.back().insert(lit_store.back().end(), t.lits.begin(), t.lits.end());
        coeff_store.back().push_back(from_big<C>(t.coeff));
      }
    }
    for (size_t d = 0; d < counts.size(); ++d) {
      lits.push_back(counts[d] ? lit_store[d].data() : nullptr);
      coeffs.push_back(counts[d] ? coeff_store[d].data() : nullptr);
    }
  }

  DeltaModel<C, E> model(std::string_view solver = "TestSolver") const {
    const uint32_t D = static_cast<uint32_t>(counts.size());
    return DeltaModel<C, E>(n, D, &constant, D ? counts.data() : nullptr, D ? lits.data() : nullptr,
                            D ? coeffs.data() : nullptr, solver);
  }

  uint32_t n;
  E constant;
  std::vector<uint32_t> counts;
  std::vector<std::vector<uint32_t>> lit_store;
  std::vector<std::vector<C>> coeff_store;
  std::vector<const uint32_t*> lits;
  std::vector<const C*> coeffs;
};

}  // namespace vexo::testing_support
