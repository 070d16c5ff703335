// C entry point of integer-variable arrays.
#include "arrays/varint_array.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

// A null name throws before anything is registered, and max <= min gives constant elements with no
// variables.
VEXO_API ArrayImpl* vexo_varint_create_array(const char* name, const uint64_t* shape, size_t ndim,
                                             const vexo_abi_bigint* min, const vexo_abi_bigint* max) {
  return vexo::array::varint_array(name, shape, ndim, vexo::to_energy(*min), vexo::to_energy(*max)).release();
}
