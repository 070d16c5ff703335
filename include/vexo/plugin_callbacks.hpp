// Progress callback types that the core registers with the plug-ins. Each
// plug-in keeps one process-wide pointer; energy and words passed to a
// callback live only for the call. The energy pointer designates a
// vexo::abi_bigint in cppint builds and the variant's energy integer in
// fixed-width builds, hence the untyped pointer.
#pragma once

#include <cstdint>

extern "C" {

// Easy solver: (owner, energy, W words, flag always 1, time to solution);
// the plug-in ignores the result.
typedef double (*EasySolverCallback)(void* owner, const void* energy, const uint64_t* words,
                                     uint32_t flag, double tts);

// Exhaustive solver: only called for solver objects with a non-null owner.
typedef void (*ExhaustiveCallback)(void* owner, const void* energy, const uint64_t* words,
                                   double tts);

// Kiln solver, GPU and CPU entries share one pointer. event: 0 search start,
// 1 new best solution, 2 timer tick (words may be null). The result sets the
// timer: after event 0 a value above 0 starts ticks at that interval; after
// event 2 a value above 0 is the new interval, 0 stops, negative keeps it.
typedef double (*KilnProgressCallback)(void* owner, const void* energy, const uint64_t* words,
                                       int32_t event, double time);
}
