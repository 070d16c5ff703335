// A stand-in for the NVIDIA management library: three devices named B, A, B.
// FAKE_NVML_INIT_FAILS makes initialisation fail, FAKE_NVML_NO_NAME drops
// nvmlDeviceGetName; fake_nvml_shutdowns counts shutdown calls.
#include <cstring>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {
int shutdowns = 0;
const char* const kNames[] = {"NVIDIA B", "NVIDIA A", "NVIDIA B"};
}  // namespace

FAKE_API int fake_nvml_shutdowns() { return shutdowns; }

#ifdef FAKE_NVML_INIT_FAILS
FAKE_API int nvmlInit_v2() { return 9; }
#else
FAKE_API int nvmlInit_v2() { return 0; }
#endif
FAKE_API int nvmlShutdown() { return ++shutdowns, 0; }
FAKE_API int nvmlDeviceGetCount_v2(unsigned* count) { return *count = 3, 0; }
FAKE_API int nvmlDeviceGetHandleByIndex_v2(unsigned i, void** device) {
  *device = const_cast<char*>(kNames[i]);
  return 0;
}
#ifndef FAKE_NVML_NO_NAME
FAKE_API int nvmlDeviceGetName(void* device, char* name, unsigned length) {
  std::strncpy(name, static_cast<const char*>(device), length);
  return 0;
}
#endif
