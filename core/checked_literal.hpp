// Literal checks of the C entry points. The all-ones value marks an empty
// slot inside a term's literal list, so a caller's literal with that value
// would hide the literals after it; it is refused where it comes in, one
// compare per literal the caller passes (never per literal copied later).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexo {

constexpr uint32_t kEmptySlotMark = 0xFFFFFFFFu;

inline uint32_t checked_literal(const char* operation, uint32_t literal) {
  if (literal == kEmptySlotMark)
    throw std::invalid_argument(std::string(operation) + ": 0xFFFFFFFF marks an empty slot and is not a literal");
  return literal;
}

// The caller's list ids[0..n), refused whole when any entry is the mark.
inline const uint32_t* checked_literals(const char* operation, const uint32_t* ids, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (ids[i] == kEmptySlotMark)
      throw std::invalid_argument(std::string(operation) + ": literal " + std::to_string(i) +
                                  " is 0xFFFFFFFF, which marks an empty slot");
  }
  return ids;
}

}  // namespace vexo
