// BitArrayView and BitArray: a solution's words (variable i in bit i mod 64
// of word i div 64), borrowed or owned, with the bit operations target
// generation uses: fresh random words, random flips and the crossover mix.
// Bits at and above n in the last word carry no meaning and are kept 0.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "solvers/vexo_kiln/kiln_random.hpp"
#include "vexo/solution_words.hpp"
#include "vexo/thread_rng.hpp"

namespace vexo::kiln {

class BitArrayView {
 public:
  BitArrayView(uint64_t* words, uint32_t var_count) : words_(words), n_(var_count) {}

  uint64_t* words() const { return words_; }
  uint32_t var_count() const { return n_; }
  uint32_t word_count() const { return solution_word_count(n_); }
  bool bit(uint32_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void set(uint32_t i, bool on) {
    const uint64_t m = uint64_t{1} << (i & 63);
    words_[i >> 6] = on ? (words_[i >> 6] | m) : (words_[i >> 6] & ~m);
  }
  void flip(uint32_t i) { words_[i >> 6] ^= uint64_t{1} << (i & 63); }

  // Each word from two draws, the first the high half.
  void random() {
    for (uint32_t i = 0; i < word_count(); ++i) words_[i] = draw64();
    clear_tail();
  }

  // m times a variable drawn below n is flipped; a variable drawn twice
  // flips back. Without variables there is nothing to flip.
  void random_flip(uint32_t m) {
    if (n_ == 0) return;
    for (uint32_t j = 0; j < m; ++j) flip(random_below(n_));
    clear_tail();
  }

  // word = (word XOR h) OR (other AND NOT h) with h random: where h is 1 the
  // bit is complemented, where it is 0 the two parents' bits are ORed.
  void crossover(const BitArrayView& other) {
    for (uint32_t i = 0; i < word_count(); ++i) {
      const uint64_t h = draw64();
      words_[i] = (words_[i] ^ h) | (other.words_[i] & ~h);
    }
    clear_tail();
  }

  // Zeroes the bits at and above n in the last word.
  void clear_tail() {
    if (n_ % 64 != 0) words_[n_ / 64] &= (uint64_t{1} << (n_ % 64)) - 1;
  }

  // n characters '0' or '1', variable 0 first.
  std::string text() const {
    std::string out(n_, '0');
    for (uint32_t i = 0; i < n_; ++i) out[i] = bit(i) ? '1' : '0';
    return out;
  }

 private:
  static uint64_t draw64() {
    const uint64_t hi = random_u32();
    return (hi << 32) | random_u32();
  }

  uint64_t* words_;
  uint32_t n_;
};

inline std::ostream& operator<<(std::ostream& os, const BitArrayView& v) { return os << v.text(); }

class BitArray {
 public:
  explicit BitArray(uint32_t var_count) : n_(var_count), words_(solution_word_count(var_count), 0) {}
  BitArray(uint32_t var_count, const uint64_t* words) : n_(var_count), words_(words, words + solution_word_count(var_count)) {}

  BitArrayView view() { return BitArrayView(words_.data(), n_); }
  const uint64_t* data() const { return words_.data(); }
  uint64_t* data() { return words_.data(); }
  const std::vector<uint64_t>& words() const { return words_; }
  uint32_t var_count() const { return n_; }

 private:
  uint32_t n_;
  std::vector<uint64_t> words_;
};

}  // namespace vexo::kiln
