// The integer types of the exhaustive solver's fixed-width engines, one per
// fixed-width build, narrowest first. A fixed-width build runs the engine of
// its own variant; the cppint build holds all of them and runs each model
// in the first that holds it exactly.
#pragma once

#include <cstdint>

namespace vexo::exhaustive {

template <class C, class E>
struct FullscanEngine {
  using Coeff = C;
  using Energy = E;
};

template <class... Engines>
struct FullscanEngineList {};

using FullscanEngines =
    FullscanEngineList<FullscanEngine<int16_t, int32_t>, FullscanEngine<int32_t, int32_t>,
                       FullscanEngine<int32_t, int64_t>, FullscanEngine<int64_t, int64_t>,
                       FullscanEngine<int64_t, __int128>, FullscanEngine<__int128, __int128>>;

// The engines a build runs: its variant's own in a fixed-width build
// (kFixed), all of them in the cppint build.
template <class C, class E, bool kFixed>
struct BuildEnginesOf {
  using type = FullscanEngineList<FullscanEngine<C, E>>;
};
template <class C, class E>
struct BuildEnginesOf<C, E, false> {
  using type = FullscanEngines;
};

}  // namespace vexo::exhaustive
