// The one place where an exhaustive solver gets its GPU context: only for
// more than 16 variables and a non-zero request, and any failure while
// building it leaves the solver on CPU threads alone.
#pragma once

#include <cstdint>

namespace vexo::exhaustive {

// Smaller models run on the calling thread and never use a device.
inline constexpr uint32_t kGpuMinVarCount = 17;

// build() makes the context (it may answer null); its exceptions stay here.
template <class Build>
auto gpu_context_for(uint32_t var_count, int32_t gpu_request, Build&& build) noexcept -> decltype(build()) {
  if (var_count < kGpuMinVarCount || gpu_request == 0) return nullptr;
  try {
    return build();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vexo::exhaustive
