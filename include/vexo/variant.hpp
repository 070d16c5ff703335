// Turns the per-target build definitions into the variant's integer types:
// VEXO_CPPINT selects unbounded integers, otherwise VEXO_COEFF_BITS and
// VEXO_ENERGY_BITS select fixed widths. Nothing else reads those macros.
#pragma once

#include <cstdint>

#if defined(VEXO_CPPINT)
#include "vexo/energy.hpp"
#endif

namespace vexo::variant {

template <int Bits>
struct SignedOf;
template <>
struct SignedOf<16> { using type = int16_t; };
template <>
struct SignedOf<32> { using type = int32_t; };
template <>
struct SignedOf<64> { using type = int64_t; };
template <>
struct SignedOf<128> { using type = __int128; };

#if defined(VEXO_CPPINT)
using Coeff = vexo::energy_t;
using Energy = vexo::energy_t;
inline constexpr const char* kName = "cppint";
#elif defined(VEXO_COEFF_BITS) && defined(VEXO_ENERGY_BITS)
using Coeff = typename SignedOf<VEXO_COEFF_BITS>::type;
using Energy = typename SignedOf<VEXO_ENERGY_BITS>::type;
#ifdef VEXO_VARIANT_NAME
inline constexpr const char* kName = VEXO_VARIANT_NAME;
#endif
#endif

}  // namespace vexo::variant
