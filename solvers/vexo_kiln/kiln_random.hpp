// The Kiln plug-in's raw draws from the calling thread's taus88 generator:
// random_u32 (one step) and random_below64 (uniform below a 64-bit bound by
// rejection). Both seed the thread's generator on first use, as
// random_below does: an unseeded taus88 state is all zero and stays zero,
// which would hand every device thread the same states.
#pragma once

#include <cstdint>

#include "vexo/thread_rng.hpp"

namespace vexo::kiln {

inline Taus88& seeded_thread_generator() {
  vexo::detail::ThreadRng& rng = vexo::detail::tls_rng;
  if (!rng.seeded) {
    seed_thread_rng(vexo::detail::rng_seed_counter.fetch_add(1));
    rng.seeded = true;
  }
  return rng.state;
}

inline uint32_t random_u32() { return seeded_thread_generator().next(); }

// n >= 1. limit = n * floor((2^64 - 1) / n); two steps make a value, the
// first being the high half, drawn again while at or above the limit.
inline uint64_t random_below64(uint64_t n) {
  Taus88& g = seeded_thread_generator();
  const uint64_t limit = n * (~uint64_t{0} / n);
  for (;;) {
    const uint64_t hi = g.next();
    const uint64_t x = (hi << 32) | g.next();
    if (x < limit) return x % n;
  }
}

}  // namespace vexo::kiln
