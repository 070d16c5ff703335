// Word count of a solution: model index i is bit i mod 64 of word i div 64,
// so n variables take (n + 63) >> 6 words, computed in 32-bit arithmetic as
// every plug-in does.
#pragma once

#include <cstdint>

namespace vexo {

constexpr uint32_t solution_word_count(uint32_t n) { return (n + 63u) >> 6; }

}  // namespace vexo
