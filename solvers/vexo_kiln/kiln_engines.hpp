// The integer types of the Kiln plug-in's fixed-width engines (CPU search
// and search kernel), one per fixed-width build, narrowest first. A
// fixed-width build runs the engine of its own variant; the cppint build
// holds all of them and runs each model in the first that holds it
// exactly, or in unbounded integers on CPU threads.
#pragma once

#include <cstdint>

namespace vexo::kiln {

template <class C, class E>
struct KilnEngine {
  using Coeff = C;
  using Energy = E;
};

template <class... Engines>
struct KilnEngineList {};

using KilnEngines = KilnEngineList<KilnEngine<int16_t, int32_t>, KilnEngine<int32_t, int32_t>,
                                   KilnEngine<int32_t, int64_t>, KilnEngine<int64_t, int64_t>,
                                   KilnEngine<int64_t, __int128>, KilnEngine<__int128, __int128>>;

// The engines a build runs: its variant's own in a fixed-width build
// (kFixed), all of them in the cppint build.
template <class C, class E, bool kFixed>
struct BuildEnginesOf {
  using type = KilnEngineList<KilnEngine<C, E>>;
};
template <class C, class E>
struct BuildEnginesOf<C, E, false> {
  using type = KilnEngines;
};

}  // namespace vexo::kiln
