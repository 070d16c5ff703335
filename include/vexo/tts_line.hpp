// The line every plug-in prints for a new best when its default callback is
// on: "TTS = 1.500s Energy = -12\n". Built in a local buffer so the caller's
// stream flags and locale play no part.
#pragma once

#include <charconv>
#include <string>

#include "vexo/energy_traits.hpp"

namespace vexo {

template <class E>
std::string tts_line(double tts, const E& e) {
  char time[64];
  const auto res = std::to_chars(time, time + sizeof time, tts, std::chars_format::fixed, 3);
  return std::string("TTS = ") + std::string(time, res.ptr) + "s Energy = " + EnergyTraits<E>::to_decimal(e) + "\n";
}

}  // namespace vexo
