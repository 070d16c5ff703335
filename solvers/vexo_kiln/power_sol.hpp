// PowerSol: the record through which a CPU search or a list entry reaches
// the caller's out-record: the variable count the caller passed, its word
// count, the energy, the words and the time to solution, all zero at first.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/solution_words.hpp"

namespace vexo::kiln::detail {

template <class E>
struct PowerSol {
  explicit PowerSol(uint32_t var_count)
      : var_count(var_count), word_count(solution_word_count(var_count)), words(word_count, 0) {}

  uint32_t var_count;
  uint32_t word_count;
  E energy{0};
  std::vector<uint64_t> words;
  double tts = 0.0;
};

}  // namespace vexo::kiln::detail
