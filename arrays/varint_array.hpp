// Arrays of integer variables over one registered block of binary
// variables: element e's bits are ids first + e*k ... first + e*k + k - 1,
// displayed as name[i][j][bit], and the registry records the array so that
// each element's own name reads name[i][j].
#pragma once
#include <cstdint>
#include <memory>

#include "arrays/array_impl.hpp"

namespace vexo::array {

// A VarInt array of the shape, every element in [min, max]; max <= min
// gives constant elements and registers no variable. A null name raises
// std::invalid_argument before anything is registered.
std::unique_ptr<ArrayImpl> varint_array(const char* name, const uint64_t* shape, uint64_t ndim, const energy_t& min,
                                        const energy_t& max);

}  // namespace vexo::array
