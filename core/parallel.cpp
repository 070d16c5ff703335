// Worker count: VEXO_NUM_THREADS parsed once per process (thread-safe static
// initialisation), falling back to the hardware concurrency.
#include "core/parallel.hpp"

#include <cstdlib>

namespace vexo {

uint32_t parse_thread_count(const char* text) {
  if (text == nullptr) return 0;
  // strtol semantics (leading space and sign, stop at the first non-digit),
  // then the low 32 bits read as a signed number.
  const long parsed = std::strtol(text, nullptr, 10);
  const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(parsed)));
  return value >= 1 ? static_cast<uint32_t>(value) : 0;
}

uint32_t thread_count() {
  static const uint32_t count = [] {
    const uint32_t from_env = parse_thread_count(std::getenv("VEXO_NUM_THREADS"));
    if (from_env >= 1) return from_env;
    return std::max<uint32_t>(1, std::thread::hardware_concurrency());
  }();
  return count;
}

}  // namespace vexo
