// The reader of integer texts of unbounded size in the cppint builds (their
// "target_energy"): optional white space, an optional '+' or '-', one or
// more decimal digits, optional white space, and nothing else. Leading zeros
// are decimal ("-010" is -10); Boost's own text conversion would take them
// as octal and "0x" as hexadecimal, so it only ever sees plain digits.
#pragma once

#include <stdexcept>
#include <string>

#include "vexo/energy.hpp"
#include "vexo/number_text.hpp"

namespace vexo {

inline energy_t parse_decimal_integer(const std::string& solver, const std::string& key, const std::string& text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && is_c_space(text[first])) ++first;
  while (end > first && is_c_space(text[end - 1])) --end;
  bool negative = false;
  if (first < end && (text[first] == '+' || text[first] == '-')) negative = text[first++] == '-';
  bool digits = first < end;
  for (size_t i = first; i < end; ++i) digits = digits && text[i] >= '0' && text[i] <= '9';
  if (!digits) {
    throw std::invalid_argument(solver + ": \"" + key + "\" must be a decimal integer, not \"" + text + "\"");
  }
  while (end - first > 1 && text[first] == '0') ++first;
  const energy_t magnitude(text.substr(first, end - first));
  return negative ? energy_t(-magnitude) : magnitude;
}

}  // namespace vexo
