// The restart schedule: period k runs passes of restart_scale(k) base times,
// 1, 1, 2, 1, 2, 4, 1, 2, 4, 8, ... (group g holds 2^0 ... 2^(g-1)), so short
// restarts dominate and long ones appear at doubling intervals. Exponents
// are capped at 63.
#pragma once

#include <cmath>
#include <cstdint>

namespace vexo {

inline uint64_t restart_scale(uint64_t k) {
  const double c_real = std::ceil((std::sqrt(8.0 * static_cast<double>(k + 1) + 1.0) - 1.0) / 2.0);
  const uint64_t c = static_cast<uint64_t>(c_real);
  const uint32_t tri = static_cast<uint32_t>(c * (c - 1)) / 2;
  const uint64_t f = k - tri;
  return uint64_t{1} << (f < 64 ? f : 63);
}

}  // namespace vexo
