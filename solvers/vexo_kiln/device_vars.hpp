// DeviceVars, the kernel's first argument (48 bytes, twelve 32-bit fields
// in every build): the variable and word counts, the launch's settings and
// this device's place among the search's pools and rings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexo::kiln {

struct DeviceVars {
  uint32_t var_count;
  uint32_t size64;
  uint32_t verbose;
  float time_limit;  // seconds
  uint32_t solpool_per_device;
  uint32_t device;
  uint32_t first_pool;
  uint32_t max_threads_per_multiprocessor;
  uint32_t multiprocessor_count;
  uint32_t slots_per_pool;
  uint32_t slots_total;
  uint32_t strategy;

  // From a host thread's settings (ThreadVars) and the search's variable count.
  template <class ThreadSettings>
  static DeviceVars create(const ThreadSettings& tv, uint32_t var_count) {
    DeviceVars v;
    v.var_count = var_count;
    v.size64 = (var_count + 63u) >> 6;
    v.verbose = tv.verbose;
    v.time_limit = tv.time_limit;
    v.solpool_per_device = tv.pools_per_device;
    v.device = tv.device;
    v.first_pool = tv.first_pool;
    v.max_threads_per_multiprocessor = tv.max_threads_per_multiprocessor;
    v.multiprocessor_count = tv.multiprocessor_count;
    v.slots_per_pool = tv.slots_per_pool;
    v.slots_total = tv.slots_total;
    v.strategy = tv.strategy;
    return v;
  }
};

static_assert(sizeof(DeviceVars) == 48);
static_assert(offsetof(DeviceVars, time_limit) == 12 && offsetof(DeviceVars, first_pool) == 24 &&
              offsetof(DeviceVars, slots_total) == 40 && offsetof(DeviceVars, strategy) == 44);

}  // namespace vexo::kiln
