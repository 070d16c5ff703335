// KilnSolABI, the Kiln plug-in's out-record in its cppint form: the energy
// inside the record, a pointer to the core's W solution words, the time to
// solution, and the word count that only the core reads (the variable count
// travels as a separate argument of the Kiln search and list entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexo/c/common.h"

struct KilnSolABI {
  vexo::abi_bigint energy;  // zero on entry; limbs malloc'd by the plug-in
  uint64_t* words = nullptr;
  double tts = 0.0;
  uint32_t word_count = 0;  // the plug-in neither reads nor writes it

  KilnSolABI() = default;
  explicit KilnSolABI(uint32_t w) : words(new uint64_t[w]()), word_count(w) {}
  KilnSolABI(const KilnSolABI&) = delete;
  KilnSolABI& operator=(const KilnSolABI&) = delete;
  ~KilnSolABI() {
    delete[] words;
    std::free(energy.limbs);
  }
};

static_assert(sizeof(KilnSolABI) == 40);
static_assert(offsetof(KilnSolABI, energy) == 0);
static_assert(offsetof(KilnSolABI, words) == 16);
static_assert(offsetof(KilnSolABI, tts) == 24);
static_assert(offsetof(KilnSolABI, word_count) == 32);
