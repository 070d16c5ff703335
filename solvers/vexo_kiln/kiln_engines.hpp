// The integer types of the Kiln plug-in's fixed-width engines (CPU search
// and search kernel), one per fixed-width build, narrowest first. A
// fixed-width build runs the engine of its own variant; the cppint build
// holds all of them and runs each model in the first that holds it
// exactly, or in unbounded integers on CPU threads.
#pragma once

#include <cstdint>

#include "vexo/engine_list.hpp"

namespace vexo::kiln {

using KilnEngines = EngineList<EngineTypes<int16_t, int32_t>, EngineTypes<int32_t, int32_t>,
                               EngineTypes<int32_t, int64_t>, EngineTypes<int64_t, int64_t>,
                               EngineTypes<int64_t, __int128>, EngineTypes<__int128, __int128>>;

}  // namespace vexo::kiln
