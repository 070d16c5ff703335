// The solution list a search hands to the caller: copies of the collection's
// entries in ascending energy. It is independent of the solver and lives
// until the caller destroys it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexo/energy_traits.hpp"
#include "vexo/out_record.hpp"

namespace vexo::easy {

template <class E>
struct SolList {
  struct Entry {
    E energy;
    std::vector<uint64_t> bits;
    double tts;
  };
  std::vector<Entry> entries;

  // The entry at index, with the standard library's range-check message.
  const Entry& at(uint64_t index) const {
    if (index >= entries.size()) {
      char text[160];
      std::snprintf(text, sizeof text, "vector::_M_range_check: __n (which is %zu) >= this->size() (which is %zu)",
                    static_cast<size_t>(index), entries.size());
      throw std::out_of_range(text);
    }
    return entries[index];
  }
};

// Writes one entry into an out-record: energy (by the out-parameter rule),
// words and time to solution.
template <class Entry, class Out>
void copy_entry(const Entry& entry, OutRecord<Out>& out) {
  using E = decltype(entry.energy);
  EnergyTraits<E>::write_out(out.energy, entry.energy);
  std::copy(entry.bits.begin(), entry.bits.end(), out.words);
  *out.tts = entry.tts;
}

}  // namespace vexo::easy
