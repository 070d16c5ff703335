// KilnOutRecord: the Kiln out-record of the fixed-width builds, laid out as
// the boundary fixes it (the energy, then the pointer to the caller's
// words, the time to solution and the word count, naturally aligned), the
// copy of a PowerSol into it, and the writes of an energy with its words
// and of a list entry into the record of any energy type's cell. The
// plug-in never touches the word count; the words are written only for
// 1 <= var_count <= 0xFFFFFFC0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/vexo_kiln/kiln_sol_list.hpp"
#include "solvers/vexo_kiln/power_sol.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/solution_words.hpp"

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

// The record of energy type E's cell (E itself, or abi_bigint for
// unbounded energies).
template <class E>
using KilnOutRecordOf = KilnOutRecord<typename EnergyTraits<E>::Out>;

// Energy, time and, for 1 <= n <= kMaxCopiedVarCount, the words into the
// caller's record; the word count stays the caller's.
template <class E>
void write_out(const E& energy, double tts, const std::vector<uint64_t>& words, uint32_t n, KilnOutRecordOf<E>& out) {
  EnergyTraits<E>::write_out(&out.energy, energy);
  out.tts = tts;
  if (n >= 1 && n <= kMaxCopiedVarCount) std::copy(words.begin(), words.end(), out.words);
}

// Entry i of a list; n must give the entry's word count.
template <class E>
void sol_list_get(const KilnSolList<E>& list, size_t i, KilnOutRecordOf<E>& out, uint32_t n) {
  const typename KilnSolList<E>::Entry& e = list.at(i);
  if (solution_word_count(n) != e.words.size()) {
    throw std::invalid_argument("KilnSolver: var_count " + std::to_string(n) + " does not fit the list's " +
                                std::to_string(e.words.size()) + " solution words");
  }
  write_out(e.energy, e.tts, e.words, n, out);
}

}  // namespace vexo::kiln
