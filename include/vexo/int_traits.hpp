// Per-type arithmetic of the plug-ins' coefficient and energy integers. The
// fixed widths (16 to 128 bits) add, subtract and negate through their
// unsigned twins, so sums that overflow wrap modulo 2^bits instead of being
// undefined; the unbounded vexo::energy_t uses its own exact operators.
#pragma once

#include <cstdint>
#include <string>

#include "vexo/energy.hpp"

namespace vexo {

template <class T>
struct IntTraits;

// (ak, av) < (bk, bv) lexicographically for any built-in integer key, with
// bitwise rather than short-circuit logic: keys tie often, and a
// data-dependent branch on the tie-break mispredicts in the heaps' sift
// loops.
template <class K>
bool key_pair_less(K ak, uint32_t av, K bk, uint32_t bv) {
  return static_cast<bool>(static_cast<int>(ak < bk) | (static_cast<int>(ak == bk) & static_cast<int>(av < bv)));
}

inline bool key_pair_less(const energy_t& ak, uint32_t av, const energy_t& bk, uint32_t bv) {
  const int c = ak.compare(bk);
  return c < 0 || (c == 0 && av < bv);
}

namespace detail {

// Shared by every fixed-width signed type S with unsigned twin U. The
// standard traits leave __int128 out in strict C++ mode, hence our own.
template <class S, class U, int Bits>
struct FixedIntTraits {
  using value_type = S;
  static constexpr bool kBounded = true;
  static constexpr int kBits = Bits;
  static constexpr S kMax = static_cast<S>((U(1) << (Bits - 1)) - 1);
  static constexpr S kMin = static_cast<S>(-kMax - 1);

  static U unsigned_of(S a) { return static_cast<U>(a); }
  static S add(S a, S b) { return static_cast<S>(static_cast<U>(a) + static_cast<U>(b)); }
  static S sub(S a, S b) { return static_cast<S>(static_cast<U>(a) - static_cast<U>(b)); }
  static S neg(S a) { return static_cast<S>(U(0) - static_cast<U>(a)); }
  static void add_to(S& a, S b) { a = add(a, b); }
  static void sub_from(S& a, S b) { a = sub(a, b); }
  static int sign(S a) { return (a > 0) - (a < 0); }
  static bool is_zero(S a) { return a == 0; }

  // Exact checks used when validating tables: true when a + b or -a leaves S.
  static bool add_overflows(S a, S b, S* out) { return __builtin_add_overflow(a, b, out); }
  static bool sub_overflows(S a, S b, S* out) { return __builtin_sub_overflow(a, b, out); }
  static bool neg_overflows(S a) { return a == kMin; }

  // Widens a narrower (or equal) signed value; callers only widen C into E.
  template <class From>
  static S from(From v) {
    return static_cast<S>(v);
  }

  // Decimal text, also for __int128 which iostreams do not print.
  static std::string to_string(S v) {
    U mag = v < 0 ? U(0) - static_cast<U>(v) : static_cast<U>(v);
    std::string out;
    do {
      out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
      mag /= 10;
    } while (mag != 0);
    if (v < 0) out.insert(out.begin(), '-');
    return out;
  }
};

}  // namespace detail

template <>
struct IntTraits<int16_t> : detail::FixedIntTraits<int16_t, uint16_t, 16> {};
template <>
struct IntTraits<int32_t> : detail::FixedIntTraits<int32_t, uint32_t, 32> {};
template <>
struct IntTraits<int64_t> : detail::FixedIntTraits<int64_t, uint64_t, 64> {};
template <>
struct IntTraits<__int128> : detail::FixedIntTraits<__int128, unsigned __int128, 128> {};

// Unbounded: nothing overflows, so every check passes and every sum is exact.
template <>
struct IntTraits<energy_t> {
  using value_type = energy_t;
  static constexpr bool kBounded = false;

  static energy_t add(const energy_t& a, const energy_t& b) { return a + b; }
  static energy_t sub(const energy_t& a, const energy_t& b) { return a - b; }
  static energy_t neg(const energy_t& a) { return -a; }
  static void add_to(energy_t& a, const energy_t& b) { a += b; }
  static void sub_from(energy_t& a, const energy_t& b) { a -= b; }
  static int sign(const energy_t& a) { return a.sign(); }
  static bool is_zero(const energy_t& a) { return a.is_zero(); }

  static bool add_overflows(const energy_t& a, const energy_t& b, energy_t* out) {
    *out = a + b;
    return false;
  }
  static bool sub_overflows(const energy_t& a, const energy_t& b, energy_t* out) {
    *out = a - b;
    return false;
  }
  static bool neg_overflows(const energy_t&) { return false; }

  template <class From>
  static energy_t from(const From& v) {
    return energy_t(v);
  }

  static std::string to_string(const energy_t& v) { return v.str(); }
};

}  // namespace vexo
