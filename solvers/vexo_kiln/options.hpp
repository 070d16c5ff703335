// Options, the settings of one GPU search, with their defaults and the
// reader of the caller's key/value pairs. Values are read with conversions
// that never fail (a text without digits gives 0, integers keep their low
// 32 bits); the errors are an unknown key and a time that is not a finite
// number or lies beyond the double range, which no deadline test would ever
// reach. Numbers are read in the C locale whatever the host program has set.
#pragma once

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "solvers/vexo_kiln/params.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/number_text.hpp"
#include "vexo/solution_words.hpp"
#include "vexo/throw_message_impl.hpp"

namespace vexo::kiln {

namespace option_text {

// strtod in the C locale, so "0.5" is one half under any setlocale.
inline double to_double(const char* text) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale != static_cast<locale_t>(0) ? ::strtod_l(text, nullptr, c_locale) : std::strtod(text, nullptr);
}

// A time in seconds: as to_double, but a text beyond the double range (too
// large, or so small that it reads as 0, "no limit") is refused by name, as
// the CPU search refuses it. A denormal reads as itself.
inline double to_seconds(const char* key, const char* text) {
  errno = 0;
  const double value = to_double(text);
  if (errno == ERANGE && (value == 0 || std::isinf(value))) throw_seconds_out_of_range("KilnSolver", key, text);
  return value;
}

// The kernel's time limit is a float, and a float of 0 means no limit. A
// positive time that narrows to 0 or to a denormal (which a device may flush
// to 0) becomes the smallest normal float instead: still a limit.
inline float to_float_seconds(double seconds) {
  const float narrowed = static_cast<float>(seconds);
  constexpr float kSmallest = std::numeric_limits<float>::min();
  return seconds > 0 && narrowed < kSmallest ? kSmallest : narrowed;
}

// strtol, keeping the low 32 bits ("-1" gives 0xFFFFFFFF).
inline uint32_t to_u32(const char* text) { return static_cast<uint32_t>(std::strtol(text, nullptr, 10)); }

inline uint64_t to_u64(const char* text) { return static_cast<uint64_t>(std::strtoul(text, nullptr, 10)); }

inline bool to_flag(const char* text) { return std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0; }

// The target energy: 128-bit energies take an optional '-' and then digits,
// accumulated modulo 2^128 (no blank, no '+'); narrower energies take
// strtoll, of which a 32-bit energy keeps the low half.
template <class E>
E to_energy(const char* text) {
  if constexpr (IntTraits<E>::kBits == 128) {
    const bool negative = *text == '-';
    if (negative) ++text;
    unsigned __int128 v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<unsigned>(*text - '0');
    if (negative) v = 0 - v;
    return static_cast<E>(v);
  } else {
    return static_cast<E>(static_cast<uint64_t>(std::strtoll(text, nullptr, 10)));
  }
}

}  // namespace option_text

// A GPU search's time limit as a CPU search run for it takes it: the
// kernels read 0 and a negative limit alike as none, the CPU search only 0
// (a negative one would end it at once).
inline double cpu_time_limit(double gpu_limit) { return gpu_limit > 0 ? gpu_limit : 0.0; }

template <class E>
struct Options {
  static constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

  explicit Options(uint32_t n) : var_count(n), size64(solution_word_count(n)) {}

  uint32_t var_count;
  uint32_t size64;
  E target_energy = IntTraits<E>::kMin;  // the smallest E: no target
  uint32_t block_count = 0;              // 0: from the device
  uint32_t thread_count = 0;             // 0: from the variable count
  uint32_t solpool_per_device = 0;       // 0: from the device count
  uint32_t top_sols_capacity = 10;
  uint32_t solpool_capacity = 100;
  uint32_t verbose = 0;
  float time_limit = 10.0f;
  double callback_interval = 0.0;  // set from the start event's result
  uint64_t topk = 0;               // 0: no result list
  uint32_t best_energy_mode = 0;
  uint32_t strategy = 2;
  bool cpu_enable = true;
  uint32_t cpu_thread_count = 0;  // 0: hardware concurrency
  bool enable_default_callback = false;
  double phase_duration = 0.0;  // 0: restart schedule
  uint32_t max_phases = 0;      // 0: no limit

  // Applies every pair in order; an unknown key or a refused time throws
  // after the pairs before it took effect. A null value reads as "".
  void parse_params(const Params& params) {
    const KeyValue* p = params.pairs();
    if (p == nullptr) return;
    for (; p->key != nullptr; ++p) apply(p->key, p->value != nullptr ? p->value : "");
  }

 private:
  void apply(const char* key, const char* value) {
    using namespace option_text;
    const auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
    if (is("time_limit")) {
      // Checked as the kernel keeps it: a finite double can overflow a float.
      time_limit = to_float_seconds(to_seconds(key, value));
      check_finite_seconds("KilnSolver", key, time_limit, value);
    } else if (is("target_energy")) {
      target_energy = to_energy<E>(value);
    } else if (is("top_sols_capacity")) {
      top_sols_capacity = to_u32(value);
    } else if (is("solpool_capacity")) {
      solpool_capacity = to_u32(value);
    } else if (is("solpool_per_device")) {
      solpool_per_device = to_u32(value);
    } else if (is("block_count")) {
      block_count = to_u32(value);
    } else if (is("thread_count")) {
      thread_count = to_u32(value);
    } else if (is("verbose")) {
      verbose = to_u32(value);
    } else if (is("max_phases")) {
      max_phases = to_u32(value);
    } else if (is("strategy")) {
      strategy = to_u32(value);
    } else if (is("cpu_thread_count")) {
      cpu_thread_count = to_u32(value);
    } else if (is("enable_default_callback")) {
      enable_default_callback = to_flag(value);
    } else if (is("cpu_enable")) {
      cpu_enable = to_flag(value);
    } else if (is("topk_sols")) {
      const uint64_t v = to_u64(value);
      best_energy_mode = 0;
      if (v != 0) {
        topk = v;
        if (v > top_sols_capacity) top_sols_capacity = static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
      } else {
        topk = kAll;
      }
    } else if (is("best_energy_sols")) {
      const uint64_t v = to_u64(value);
      best_energy_mode = 1;
      topk = v != 0 ? v : kAll;
      top_sols_capacity = std::max<uint32_t>(top_sols_capacity, 10000);
    } else if (is("phase_duration")) {
      phase_duration = check_finite_seconds("KilnSolver", key, to_seconds(key, value), value);
    } else if (is("gpu")) {
      // accepted for the caller's convenience; the device count comes with the solver
    } else {
      throw std::runtime_error(throw_message_impl("Unknown parameter: ", key, "=", value));
    }
  }
};

}  // namespace vexo::kiln
