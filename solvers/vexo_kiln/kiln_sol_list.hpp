// KilnSolList, the solution list a GPU search hands to its caller: entries
// of energy, time to solution and words, in the order the search made them.
// It belongs to the caller until the list's destroy entry.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::kiln {

template <class E>
struct KilnSolList {
  struct Entry {
    E energy;
    double tts;
    std::vector<uint64_t> words;
  };

  // Entry i; an index at or past the count raises std::out_of_range.
  const Entry& at(uint64_t i) const {
    if (i >= entries.size()) {
      throw std::out_of_range("KilnSolList: index " + std::to_string(i) + " >= size " +
                              std::to_string(entries.size()));
    }
    return entries[i];
  }

  std::vector<Entry> entries;
};

}  // namespace vexo::kiln
