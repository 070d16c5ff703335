// The runtime seam over the CUDA runtime's C interface (host code only; it
// compiles with g++ and nvcc alike). Each call maps one to one onto the
// runtime; a launch also returns the runtime's last error, which is where
// configuration faults of a launch (no image for the device, too much shared
// memory) show up.
#pragma once

#include <cuda_runtime_api.h>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

// CudaRuntime implements the Runtime seam by forwarding each call to the matching CUDA C function,
// casting the opaque StreamHandle and EventHandle to cudaStream_t and cudaEvent_t and passing
// cudaError_t back as Status unchanged. Device properties and function attributes are copied field
// by field into the seam's own structs, and only when the query succeeds. Streams are created
// non-blocking and events without timing. The four kernel calls refuse a Kernel whose entry is
// null before reaching the runtime.
class CudaRuntime final : public Runtime {
 public:
  // Because Status carries the runtime's error codes unchanged, casting it back gives the
  // runtime's own message.
  const char* error_string(Status status) override { return cudaGetErrorString(static_cast<cudaError_t>(status)); }

  Status get_device_count(int* count) override { return cudaGetDeviceCount(count); }
  Status get_device_properties(DeviceProps* props, int device) override {
    // The copy is value-initialized; on failure the status is returned at once and `props` is left
    // as the caller passed it.
    cudaDeviceProp p{};
    const cudaError_t status = cudaGetDeviceProperties(&p, device);
    if (status != cudaSuccess) return status;
    props->name = p.name;
    props->major = p.major;
    props->minor = p.minor;
    props->multiprocessor_count = p.multiProcessorCount;
    props->max_threads_per_multiprocessor = p.maxThreadsPerMultiProcessor;
    props->max_threads_per_block = p.maxThreadsPerBlock;
    // Only the x limit is kept, since launches are one-dimensional.
    props->max_grid_size = p.maxGridSize[0];
    props->shared_mem_per_block = p.sharedMemPerBlock;
    // The opt-in value is the most dynamic shared memory a block can get once
    // func_set_max_dynamic_shared has raised a kernel's cap.
    props->shared_mem_per_block_optin = p.sharedMemPerBlockOptin;
    props->shared_mem_per_multiprocessor = p.sharedMemPerMultiprocessor;
    props->total_global_mem = p.totalGlobalMem;
    return kSuccess;
  }
  Status set_device(int device) override { return cudaSetDevice(device); }
  Status get_device(int* device) override { return cudaGetDevice(device); }
  Status device_synchronize() override { return cudaDeviceSynchronize(); }

  Status stream_create_non_blocking(StreamHandle* stream) override {
    // Non-blocking streams do not implicitly synchronize with the legacy null stream; the handle's
    // storage receives the cudaStream_t.
    return cudaStreamCreateWithFlags(reinterpret_cast<cudaStream_t*>(stream), cudaStreamNonBlocking);
  }
  Status stream_destroy(StreamHandle stream) override { return cudaStreamDestroy(cuda_stream(stream)); }
  Status stream_synchronize(StreamHandle stream) override { return cudaStreamSynchronize(cuda_stream(stream)); }

  Status event_create(EventHandle* event) override {
    // Timing is disabled because events here only answer completion queries.
    return cudaEventCreateWithFlags(reinterpret_cast<cudaEvent_t*>(event), cudaEventDisableTiming);
  }
  Status event_destroy(EventHandle event) override { return cudaEventDestroy(static_cast<cudaEvent_t>(event)); }
  Status event_record(EventHandle event, StreamHandle stream) override {
    return cudaEventRecord(static_cast<cudaEvent_t>(event), cuda_stream(stream));
  }
  // A pending event answers cudaErrorNotReady, which DeviceEvent::done reads as "not yet" rather
  // than an error.
  Status event_query(EventHandle event) override { return cudaEventQuery(static_cast<cudaEvent_t>(event)); }

  Status malloc(void** ptr, size_t bytes) override { return cudaMalloc(ptr, bytes); }
  Status malloc_async(void** ptr, size_t bytes, StreamHandle stream) override {
    return cudaMallocAsync(ptr, bytes, cuda_stream(stream));
  }
  Status free(void* ptr) override { return cudaFree(ptr); }
  Status free_async(void* ptr, StreamHandle stream) override { return cudaFreeAsync(ptr, cuda_stream(stream)); }
  Status malloc_host(void** ptr, size_t bytes) override { return cudaMallocHost(ptr, bytes); }
  // The flags go to cudaHostAlloc as they are.
  Status host_alloc(void** ptr, size_t bytes, unsigned flags) override { return cudaHostAlloc(ptr, bytes, flags); }
  Status free_host(void* ptr) override { return cudaFreeHost(ptr); }

  Status memcpy(void* dst, const void* src, size_t bytes, CopyKind kind) override {
    // CopyKind is cast straight to cudaMemcpyKind, so its enumerators must keep the runtime's
    // values.
    return cudaMemcpy(dst, src, bytes, static_cast<cudaMemcpyKind>(kind));
  }
  Status memcpy_async(void* dst, const void* src, size_t bytes, CopyKind kind, StreamHandle stream) override {
    return cudaMemcpyAsync(dst, src, bytes, static_cast<cudaMemcpyKind>(kind), cuda_stream(stream));
  }
  Status memset(void* ptr, int value, size_t bytes) override { return cudaMemset(ptr, value, bytes); }
  Status memset_async(void* ptr, int value, size_t bytes, StreamHandle stream) override {
    return cudaMemsetAsync(ptr, value, bytes, cuda_stream(stream));
  }

  Status launch(const Kernel& kernel, const LaunchShape& shape, void** args, StreamHandle stream) override {
    // cudaErrorInvalidDeviceFunction is the code the runtime itself gives for an unknown function.
    if (kernel.entry == nullptr) return cudaErrorInvalidDeviceFunction;
    const cudaError_t status =
        cudaLaunchKernel(kernel.entry, dim3(shape.grid), dim3(shape.block), args, shape.shared_bytes, cuda_stream(stream));
    if (status != cudaSuccess) return status;
    // cudaGetLastError also resets the last error, so a later check does not report this launch
    // again.
    return cudaGetLastError();
  }
  Status func_get_attributes(FuncAttributes* attributes, const Kernel& kernel) override {
    if (kernel.entry == nullptr) return cudaErrorInvalidDeviceFunction;
    cudaFuncAttributes a{};
    const cudaError_t status = cudaFuncGetAttributes(&a, kernel.entry);
    if (status != cudaSuccess) return status;
    attributes->num_regs = a.numRegs;
    attributes->max_threads_per_block = a.maxThreadsPerBlock;
    attributes->shared_size_bytes = a.sharedSizeBytes;
    attributes->local_size_bytes = a.localSizeBytes;
    attributes->max_dynamic_shared_size_bytes = a.maxDynamicSharedSizeBytes;
    attributes->binary_version = a.binaryVersion;
    return kSuccess;
  }
  Status func_set_max_dynamic_shared(const Kernel& kernel, int bytes) override {
    if (kernel.entry == nullptr) return cudaErrorInvalidDeviceFunction;
    // A launch that asks for more dynamic shared memory than the default per-block amount needs
    // this call first, up to the device's opt-in limit.
    return cudaFuncSetAttribute(kernel.entry, cudaFuncAttributeMaxDynamicSharedMemorySize, bytes);
  }
  Status occupancy_max_active_blocks(int* blocks, const Kernel& kernel, int block_size,
                                     size_t dynamic_shared_bytes) override {
    if (kernel.entry == nullptr) return cudaErrorInvalidDeviceFunction;
    // With cudaOccupancyDefault this behaves like the plain per-multiprocessor occupancy query.
    return cudaOccupancyMaxActiveBlocksPerMultiprocessorWithFlags(blocks, kernel.entry, block_size,
                                                                  dynamic_shared_bytes, cudaOccupancyDefault);
  }

 private:
  // A null StreamHandle becomes the null cudaStream_t, the default stream.
  static cudaStream_t cuda_stream(StreamHandle stream) { return static_cast<cudaStream_t>(stream); }
};

}  // namespace vexo::device
