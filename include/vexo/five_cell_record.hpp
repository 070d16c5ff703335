// The five-cell out-record through which the easy-solver and exhaustive
// plug-ins write one solution: five pointers to cells that the core
// allocates (variable count, word count, 16-byte energy cell, W solution
// words, time to solution). EasySolverABI and ExhaustiveABI share the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexo/c/common.h"
#include "vexo/solution_words.hpp"

namespace vexo {

// The plug-in reads the two count cells and writes the other three; a cppint
// build replaces the energy by freeing the limbs the cell held and storing
// malloc'd ones, which the record frees. A fixed-width build stores its
// energy integer in the first bytes of the energy cell, so only the core,
// which binds cppint plug-ins alone, allocates and destroys these records.
struct FiveCellRecord {
  uint32_t* var_count = nullptr;
  uint32_t* word_count = nullptr;
  abi_bigint* energy = nullptr;
  uint64_t* words = nullptr;
  double* tts = nullptr;

  FiveCellRecord() = default;
  // Delegating first means a failed allocation runs the destructor on the
  // cells already made.
  explicit FiveCellRecord(uint32_t n) : FiveCellRecord() {
    const uint32_t w = solution_word_count(n);
    var_count = new uint32_t(n);
    word_count = new uint32_t(w);
    energy = new abi_bigint();
    words = new uint64_t[w]();
    tts = new double(0.0);
  }
  FiveCellRecord(const FiveCellRecord&) = delete;
  FiveCellRecord& operator=(const FiveCellRecord&) = delete;
  ~FiveCellRecord() {
    delete var_count;
    delete word_count;
    delete tts;
    delete[] words;
    if (energy != nullptr) std::free(energy->limbs);
    delete energy;
  }
};

static_assert(sizeof(FiveCellRecord) == 40);
static_assert(offsetof(FiveCellRecord, var_count) == 0);
static_assert(offsetof(FiveCellRecord, word_count) == 8);
static_assert(offsetof(FiveCellRecord, energy) == 16);
static_assert(offsetof(FiveCellRecord, words) == 24);
static_assert(offsetof(FiveCellRecord, tts) == 32);

}  // namespace vexo

// The easy solver's out-record (vexo_easy_solver_search, _sol_list_get).
struct EasySolverABI : vexo::FiveCellRecord {
  using vexo::FiveCellRecord::FiveCellRecord;
};

// The exhaustive solver's out-record (vexo_exhaustive_search, _sol_list_get).
struct ExhaustiveABI : vexo::FiveCellRecord {
  using vexo::FiveCellRecord::FiveCellRecord;
};

static_assert(sizeof(EasySolverABI) == 40 && sizeof(ExhaustiveABI) == 40);
