// KilnOutRecord: the Kiln out-record of the fixed-width builds, laid out as
// the boundary fixes it (the energy, then the pointer to the caller's
// words, the time to solution and the word count, naturally aligned), and
// the copy of a PowerSol into it. The plug-in never touches the word count;
// the words are written only for 1 <= var_count <= 0xFFFFFFC0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "solvers/vexo_kiln/power_sol.hpp"

namespace vexo::kiln {

template <class E>
struct KilnOutRecord {
  E energy;
  uint64_t* words;
  double tts;
  uint32_t word_count;
};

static_assert(offsetof(KilnOutRecord<int32_t>, words) == 8);
static_assert(offsetof(KilnOutRecord<int64_t>, words) == 8);
static_assert(offsetof(KilnOutRecord<__int128>, words) == 16);

inline constexpr uint32_t kMaxCopiedVarCount = 0xFFFFFFC0u;

template <class E>
void write_out(const detail::PowerSol<E>& sol, KilnOutRecord<E>& out) {
  out.energy = sol.energy;
  out.tts = sol.tts;
  if (sol.var_count >= 1 && sol.var_count <= kMaxCopiedVarCount) {
    std::copy(sol.words.begin(), sol.words.end(), out.words);
  }
}

}  // namespace vexo::kiln
