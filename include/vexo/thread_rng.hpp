// Thread-local random numbers of the search threads: a combined Tausworthe
// generator (taus88) per thread, seeded on the first draw from the random
// device XOR a process-wide counter, and random_below by rejection so every
// value below n is equally likely. Each plug-in holds its own counter and
// generators; nothing here locks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

namespace vexo {

// One generator's state; s1 >= 2, s2 >= 8, s3 >= 16 once seeded.
struct Taus88 {
  uint32_t s1 = 0;
  uint32_t s2 = 0;
  uint32_t s3 = 0;

  // v = counter XOR device value; taus88 needs its lower bounds kept.
  static Taus88 from_seed(uint32_t counter_value, uint32_t device_value) {
    const uint32_t v = counter_value ^ device_value;
    return Taus88{v < 2 ? v + 2 : v, v < 8 ? v + 8 : v, v < 16 ? v + 16 : v};
  }

  uint32_t next() {
    s1 = ((s1 & 0xFFFFFFFEu) << 12) ^ (((s1 << 13) ^ s1) >> 19);
    s2 = ((s2 & 0xFFFFFFF8u) << 4) ^ (((s2 << 2) ^ s2) >> 25);
    s3 = ((s3 & 0xFFFFFFF0u) << 17) ^ (((s3 << 3) ^ s3) >> 11);
    return s1 ^ s2 ^ s3;
  }
};

namespace detail {

struct ThreadRng {
  bool seeded = false;
  uint32_t counter_value = 0;  // the counter value this thread seeded with
  Taus88 state;
};

inline thread_local ThreadRng tls_rng;
inline std::atomic<uint32_t> rng_seed_counter{0};

// Without a usable random device (no hardware source, no random file) the
// clock and thread id still keep threads apart.
inline uint32_t read_random_device() {
  try {
    std::random_device device("default");
    return static_cast<uint32_t>(device());
  } catch (const std::exception&) {
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto id = static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const uint64_t mixed = ticks ^ (id * 0x9E3779B97F4A7C15ull);
    return static_cast<uint32_t>(mixed ^ (mixed >> 32));
  }
}

// limit = n * floor((2^32 - 1) / n): raw values at or above it would favour
// the low residues, so they are drawn again.
template <class Draw>
uint32_t below_from_draws(uint32_t n, Draw&& draw) {
  const uint32_t limit = n * (0xFFFFFFFFu / n);
  uint32_t x = draw();
  while (x >= limit) x = draw();
  return x % n;
}

}  // namespace detail

inline void seed_thread_rng(uint32_t k) {
  detail::tls_rng.state = Taus88::from_seed(k, detail::read_random_device());
  detail::tls_rng.counter_value = k;
}

// Uniform in 0 ... n-1; n must be at least 1.
inline uint32_t random_below(uint32_t n) {
  detail::ThreadRng& rng = detail::tls_rng;
  if (!rng.seeded) {
    seed_thread_rng(detail::rng_seed_counter.fetch_add(1));
    rng.seeded = true;
  }
  return detail::below_from_draws(n, [&rng] { return rng.state.next(); });
}

// Test-only seam: fixes the calling thread's generator as if the counter
// had given `counter_value` and the random device `device_value`.
inline void seed_thread_rng_for_testing(uint32_t counter_value, uint32_t device_value) {
  detail::tls_rng.state = Taus88::from_seed(counter_value, device_value);
  detail::tls_rng.counter_value = counter_value;
  detail::tls_rng.seeded = true;
}

}  // namespace vexo
