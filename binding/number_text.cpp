// Locale-free number formatting and parsing on top of <charconv>. from_chars
// accepts neither leading whitespace nor a '+' sign, so those are stripped
// first to read what strtod/strtoll would.
#include "binding/number_text.hpp"

#include <charconv>
#include <system_error>

namespace vexo {

namespace {

std::string_view skip_space_and_plus(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v'))
    ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
  // The largest double has 309 integer digits; the callers ask for at most
  // six decimals, so a too-small buffer cannot happen.
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, res.ec == std::errc() ? res.ptr : buf);
}

std::optional<double> parse_leading_double(std::string_view text) {
  text = skip_space_and_plus(text);
  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::invalid_argument) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) return std::nullopt;
  return value;
}

std::optional<int64_t> parse_leading_int64(std::string_view text) {
  text = skip_space_and_plus(text);
  int64_t value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (res.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace vexo
