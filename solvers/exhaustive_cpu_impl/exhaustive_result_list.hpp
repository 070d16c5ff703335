// ExhaustiveResultList: the solutions of one list-mode search in their
// final order, each with its own time to solution; it no longer depends on
// the solver. write_entry copies one entry into a caller's five-cell record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexo/energy_traits.hpp"
#include "vexo/out_record.hpp"

namespace vexo::exhaustive {

// The five-cell record as a build sees it: the fixed-width builds put the
// energy into the first bytes of the 16-byte energy cell, the cppint build
// an abi_bigint.
template <class E, class Traits = EnergyTraits<E>>
using OutRecord = vexo::OutRecord<typename Traits::Out>;

// Writes energy, words and time into out. The record's word count decides
// how many words it holds: the solution's words up to that count, zeros
// after them, and nothing past either.
template <class E, class Traits = EnergyTraits<E>>
void write_solution(OutRecord<E, Traits>& out, const E& energy, const std::vector<uint64_t>& words, double tts) {
  const uint32_t cells = *out.word_count;
  const size_t copied = std::min<size_t>(cells, words.size());
  std::copy(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(copied), out.words);
  std::fill(out.words + copied, out.words + cells, uint64_t{0});
  Traits::write_out(out.energy, energy);
  *out.tts = tts;
}

template <class E>
struct ExhaustiveResultList {
  std::vector<std::vector<uint64_t>> entry_words;
  std::vector<E> entry_energies;
  std::vector<double> entry_tts;

  uint64_t count() const { return entry_energies.size(); }

  // An index at or above the count raises std::out_of_range and writes
  // nothing.
  void write_entry(uint64_t index, OutRecord<E>& out) const {
    if (index >= count()) {
      throw std::out_of_range("ExhaustiveSolver: solution index " + std::to_string(index) +
                              " is not below the list's count " + std::to_string(count()));
    }
    write_solution(out, entry_energies[index], entry_words[index], entry_tts[index]);
  }
};

// A null list holds no entries.
template <class E>
void write_list_entry(const ExhaustiveResultList<E>* list, uint64_t index, OutRecord<E>& out) {
  if (list == nullptr) {
    ExhaustiveResultList<E>().write_entry(index, out);
  } else {
    list->write_entry(index, out);
  }
}

}  // namespace vexo::exhaustive
