// KilnSol, the best solution of a GPU search: variable and word counts, the
// id, energy and words of the solution, its time to solution, and the
// popcount and aux value the device reported with it. Everything starts at
// zero; the words are sized from the variable count.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/solution_words.hpp"

namespace vexo::kiln {

template <class E>
struct KilnSol {
  explicit KilnSol(uint32_t var_count)
      : var_count(var_count), word_count(solution_word_count(var_count)), words(word_count, 0) {}

  uint32_t var_count;
  uint32_t word_count;
  uint64_t id = 0;
  E energy{0};
  std::vector<uint64_t> words;
  double tts = 0.0;
  uint32_t popcount = 0;
  uint64_t aux = 0;
};

}  // namespace vexo::kiln
