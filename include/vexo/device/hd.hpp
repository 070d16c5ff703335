// VEXO_HD marks functions that run on the host and on the device: kernel
// logic is written once as VEXO_HD templates over a device-layer type
// (CudaBlock on the device, EmuThread in the CPU emulation). A .cu file may
// instantiate them with EmuThread, whose members are host-only; that
// instantiation never runs on the device, so nvcc's warning about it is
// silenced. VEXO_NO_UNROLL keeps the device compiler from unrolling the loop
// that follows, where unrolled copies would cost registers and spills.
#pragma once

#if defined(__CUDACC__)
#pragma nv_diag_suppress 20011, 20014
#define VEXO_HD __host__ __device__
#define VEXO_DEVICE __device__
#define VEXO_NO_UNROLL _Pragma("unroll 1")
#else
#define VEXO_HD
#define VEXO_DEVICE
#define VEXO_NO_UNROLL
#endif
