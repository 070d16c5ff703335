// Number texts that the binding writes and reads ("run_time", clock rates,
// memory sizes). They go through to_chars/from_chars, which ignore the
// process's locale: a caller running under a decimal-comma locale still gets
// "0.500000", and "0.5" still reads as one half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "binding/binding_api.hpp"

namespace vexo {

// Fixed notation with `decimals` digits after the point, as printf's "%.Nf"
// gives in the C locale.
VEXO_BINDING_API std::string format_fixed(double value, int decimals);

// The leading decimal number of `text` (leading whitespace skipped, trailing
// characters ignored), as strtod reads it in the C locale; none when the text
// does not begin with a number.
VEXO_BINDING_API std::optional<double> parse_leading_double(std::string_view text);

// The leading base-10 signed 64-bit number of `text` (leading whitespace and
// a '+' allowed, trailing characters ignored); none without digits or when
// out of range.
VEXO_BINDING_API std::optional<int64_t> parse_leading_int64(std::string_view text);

}  // namespace vexo
