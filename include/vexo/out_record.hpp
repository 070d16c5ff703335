// The plug-in's view of the five-cell out-record the core allocates: five
// pointers to the variable count, word count, energy, solution words and
// time. Out is the build's energy cell (an abi_bigint in the unbounded
// build, the energy integer otherwise); the solver writes the last three.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

template <class Out>
struct OutRecord {
  uint32_t* var_count;
  uint32_t* word_count;
  Out* energy;
  uint64_t* words;
  double* tts;
};

static_assert(sizeof(OutRecord<int>) == 40);
static_assert(offsetof(OutRecord<int>, energy) == 16);
static_assert(offsetof(OutRecord<int>, tts) == 32);

}  // namespace vexo
