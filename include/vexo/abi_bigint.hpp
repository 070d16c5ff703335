// Conversions between vexo::energy_t and the C carrier vexo::abi_bigint, and
// the out-parameter rule every number-returning C function follows. The
// magnitude is cut into 64-bit limbs, least significant first, with no
// leading zero limb; zero owns no memory.
#pragma once

#include <cstdlib>
#include <new>

#include "vexo/c/common.h"
#include "vexo/energy.hpp"

namespace vexo {

static_assert(sizeof(abi_bigint) == 16);
static_assert(offsetof(abi_bigint, sign) == 0);
static_assert(offsetof(abi_bigint, limb_count) == 4);
static_assert(offsetof(abi_bigint, limbs) == 8);

template <class Integer>
abi_bigint::abi_bigint(const Integer& value) : sign(0), limb_count(0), limbs(nullptr) {
  static_assert(std::is_same_v<Integer, energy_t>, "abi_bigint converts vexo::energy_t only");
  if (value.is_zero()) return;
  energy_t mag = abs(value);
  const uint32_t count = static_cast<uint32_t>(boost::multiprecision::msb(mag) / 64 + 1);
  auto* out = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * count));
  if (out == nullptr) throw std::bad_alloc();
  const energy_t mask = energy_t(~uint64_t{0});
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint64_t>(mag & mask);
    mag >>= 64;
  }
  sign = value.sign() < 0 ? -1 : 1;
  limb_count = count;
  limbs = out;
}

// Reads a carrier; the record is neither changed nor freed.
inline energy_t to_energy(const abi_bigint& in) {
  energy_t v = 0;
  if (in.sign == 0 || in.limb_count == 0) return v;
  for (uint32_t i = in.limb_count; i-- > 0;) {
    v <<= 64;
    v |= energy_t(in.limbs[i]);
  }
  if (in.sign < 0) v = -v;
  return v;
}

// Out-parameter rule: build the new record (the caller's stays untouched if
// that throws), free the caller's old limbs, then store.
inline void write_out(abi_bigint* out, const energy_t& value) {
  abi_bigint fresh(value);
  std::free(out->limbs);
  *out = fresh;
}

}  // namespace vexo
