// Index checks of the C entry points: a caller's index at or beyond the
// count raises std::out_of_range naming the entry point, so a bad index can
// never read past a term or an expression.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexo {

inline uint64_t checked_index(const char* operation, uint64_t i, uint64_t count) {
  if (i >= count) {
    throw std::out_of_range(std::string(operation) + ": index " + std::to_string(i) + " out of range (count " +
                            std::to_string(count) + ")");
  }
  return i;
}

}  // namespace vexo
