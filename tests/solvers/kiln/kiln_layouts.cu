// Compiles the Kiln host-device record headers with nvcc, so the layout
// checks they hold (sizes and offsets per energy width) also pass in the
// device compiler; a kernel reads each record once so the device pass sees
// every width.
#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/device_vars.hpp"

namespace vexo::kiln {

template <class C, class E>
__global__ void kiln_layout_probe(DeviceVars vars, BlockWorkSpace<C, E> ws, uint32_t* out) {
  static_assert(sizeof(DeviceVars) == 48 && sizeof(HostToDeviceAttr) == 24);
  static_assert(sizeof(BlockWorkSpace<C, E>) == (sizeof(E) == 16 ? 368 : sizeof(E) == 8 ? 336 : 328));
  static_assert(sizeof(DeviceToHostAttr<E>) == (sizeof(E) == 16 ? 80 : 64));
  using W = BlockWorkSpace<C, E>;
  static_assert(offsetof(W, control) == sizeof(W) - 8);
  out[0] = vars.var_count + ws.control[BlockWorkSpace<C, E>::kTerminateWord];
}

template __global__ void kiln_layout_probe<__int128, __int128>(DeviceVars, BlockWorkSpace<__int128, __int128>,
                                                               uint32_t*);
template __global__ void kiln_layout_probe<int64_t, __int128>(DeviceVars, BlockWorkSpace<int64_t, __int128>,
                                                              uint32_t*);
template __global__ void kiln_layout_probe<int64_t, int64_t>(DeviceVars, BlockWorkSpace<int64_t, int64_t>, uint32_t*);
template __global__ void kiln_layout_probe<int32_t, int64_t>(DeviceVars, BlockWorkSpace<int32_t, int64_t>, uint32_t*);
template __global__ void kiln_layout_probe<int32_t, int32_t>(DeviceVars, BlockWorkSpace<int32_t, int32_t>, uint32_t*);
template __global__ void kiln_layout_probe<int16_t, int32_t>(DeviceVars, BlockWorkSpace<int16_t, int32_t>, uint32_t*);

}  // namespace vexo::kiln
