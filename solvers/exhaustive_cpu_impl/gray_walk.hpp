// The binary reflected Gray code walk over positions 0 ... top: step i
// (i = 1, 2, ..., 2^(top+1) - 1) flips position ctz(i). The step counter is
// kept in words that carry into further words, and the walk ends at the
// first step whose position passes top, so no count 2^(top+1) is formed and
// every top a model's positions reach is walked in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vexo::exhaustive {

// Calls step(p) for each step's position p in order; step returns false to
// end the walk early. Word is the counter's word type (the searches use
// uint64_t; a narrower word shows the carries in tests).
template <class Word = uint64_t, class Step>
void gray_walk(uint64_t top, Step&& step) {
  static_assert(std::is_unsigned_v<Word> && sizeof(Word) <= sizeof(uint64_t));
  constexpr uint64_t kWordBits = sizeof(Word) * 8;
  Word low = 0;
  // Words above low, filled only after 2^kWordBits - 1 steps.
  std::vector<Word> high;
  for (;;) {
    low = static_cast<Word>(low + 1u);
    uint64_t p;
    if (low != 0) {
      p = static_cast<uint64_t>(__builtin_ctzll(low));
    } else {
      p = kWordBits;
      std::size_t w = 0;
      for (;; ++w, p += kWordBits) {
        if (w == high.size()) high.push_back(0);
        high[w] = static_cast<Word>(high[w] + 1u);
        if (high[w] != 0) break;
      }
      p += static_cast<uint64_t>(__builtin_ctzll(high[w]));
    }
    if (p > top || !step(p)) return;
  }
}

}  // namespace vexo::exhaustive
