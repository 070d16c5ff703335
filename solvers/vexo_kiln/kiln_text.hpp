// Text forms of the Kiln GPU search: the colour manipulators of the
// progress line, the best-solution record's text, energies in decimal (also
// 128-bit ones), and the one way a line reaches standard output: built
// whole in a local stream (so the caller's stream flags, fill and locale
// play no part) and written under the print mutex every Kiln search shares.
#pragma once

#include <cstdint>
#include <iostream>
#include <locale>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

#include "solvers/vexo_kiln/bit_array_view.hpp"
#include "solvers/vexo_kiln/flat_sol_delta.hpp"
#include "solvers/vexo_kiln/kiln_sol.hpp"
#include "vexo/int_traits.hpp"

namespace vexo::kiln {

inline std::ostream& red(std::ostream& os) { return os << "\033[31m"; }
inline std::ostream& green(std::ostream& os) { return os << "\033[32m"; }
inline std::ostream& reset(std::ostream& os) { return os << "\033[0m"; }

template <class E>
std::string energy_text(const E& e) {
  return IntTraits<E>::to_string(e);
}

// A string stream in the default number format and the classic locale.
inline std::ostringstream plain_stream() {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  return os;
}

// Writes one finished line to standard output, whole, and flushes it.
inline void print_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(cb_print_mutex());
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
}

// "<id> energy time-to-solution s:" and the bits, variable 0 first.
template <class E>
std::string str(const KilnSol<E>& s) {
  std::ostringstream os = plain_stream();
  std::vector<uint64_t> words = s.words;
  os << "<" << s.id << "> " << energy_text(s.energy) << " " << s.tts
     << "s:" << BitArrayView(words.data(), s.var_count).text();
  return os.str();
}

template <class E>
std::ostream& operator<<(std::ostream& os, const KilnSol<E>& s) {
  return os << str(s);
}

}  // namespace vexo::kiln
