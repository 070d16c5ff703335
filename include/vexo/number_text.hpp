// Locale-independent readers of the numeric search parameters. They accept
// what std::stod and std::stoi accept (leading white space, a sign, decimal
// or "0x" hexadecimal floating point, inf and nan) and fail the same way
// (std::invalid_argument / std::out_of_range naming "stod" or "stoi"), but a
// host program's setlocale can never turn "0.3" into 0. The time readers
// on top of them refuse, naming the key, what no deadline can be made of.
#pragma once

#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vexo {

inline bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline double parse_double(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && is_c_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  auto format = std::chars_format::general;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '-' && p[2] != '+') {
    format = std::chars_format::hex;
    p += 2;
  }
  double value = 0;
  // A second sign ("--1") is not a number for std::stod either.
  if (p == end || *p == '-' || *p == '+') throw std::invalid_argument("stod");
  const auto [next, ec] = std::from_chars(p, end, value, format);
  // "0x" without hex digits after it ("0xg") still reads as its leading 0.
  if (ec == std::errc::invalid_argument && format == std::chars_format::hex) return negative ? -0.0 : 0.0;
  if (ec == std::errc::invalid_argument) throw std::invalid_argument("stod");
  if (ec == std::errc::result_out_of_range) throw std::out_of_range("stod");
  (void)next;
  return negative ? -value : value;
}

// A time parameter in seconds, already read from `text`. NaN would make
// every deadline comparison false and infinity is no usable deadline either,
// so a value that is not a finite number is refused, naming the solver and
// the key; 0 and negative values keep their meaning.
inline double check_finite_seconds(const std::string& solver, const std::string& key, double value,
                                   const std::string& text) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(solver + ": \"" + key + "\" must be a finite number of seconds, not \"" + text +
                                "\"");
  }
  return value;
}

inline double parse_finite_seconds(const std::string& solver, const std::string& key, const std::string& text) {
  return check_finite_seconds(solver, key, parse_double(text), text);
}

// A time text beyond the double range: too large for a double, or so small
// that it would read as 0, which means "no limit" to the searches.
[[noreturn]] inline void throw_seconds_out_of_range(const std::string& solver, const std::string& key,
                                                    const std::string& text) {
  throw std::invalid_argument(solver + ": \"" + key + "\" is out of range: \"" + text + "\"");
}

// As parse_finite_seconds, but a text beyond the double range is refused by
// name as well, as one that is not a finite number.
inline double parse_seconds_in_range(const std::string& solver, const std::string& key, const std::string& text) {
  double value = 0;
  try {
    value = parse_double(text);
  } catch (const std::out_of_range&) {
    throw_seconds_out_of_range(solver, key, text);
  }
  return check_finite_seconds(solver, key, value, text);
}

inline int parse_int(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && is_c_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p == '-' || *p == '+') throw std::invalid_argument("stoi");
  long long value = 0;
  const auto [next, ec] = std::from_chars(p, end, value, 10);
  if (ec == std::errc::invalid_argument) throw std::invalid_argument("stoi");
  if (ec == std::errc::result_out_of_range) throw std::out_of_range("stoi");
  (void)next;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi");
  return static_cast<int>(value);
}

}  // namespace vexo
