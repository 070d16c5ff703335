// ThreadVars, the settings of one host thread of a GPU search, thread-local:
// its device, the launch shape, its pools and ring sizes, the capacities
// and the target the pools read at every insertion. A thread that never
// fills its record sees the defaults. fill() derives the launch shape and
// ring sizes in 64-bit arithmetic and refuses shapes whose counts do not
// fit the 32-bit fields the kernel receives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "solvers/vexo_kiln/options.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/solution_words.hpp"

namespace vexo::kiln {

template <class C, class E>
class SolPool;
template <class C, class E>
class SolPools;

template <class C, class E>
struct ThreadVars {
  uint32_t device_count = 0;
  uint32_t device = 0xFFFFFFFFu;
  E target_energy = IntTraits<E>::kMin;  // no target
  uint32_t verbose = 0;
  float time_limit = 10.0f;
  uint32_t max_threads_per_multiprocessor = 0;
  uint32_t multiprocessor_count = 0;
  uint32_t threads_per_block = 0;  // T
  uint32_t blocks = 0;             // B
  uint32_t pools_per_device = 0;   // Pd
  uint32_t total_pools = 0;
  uint32_t top_capacity = 10;
  uint32_t pool_capacity = 100;
  uint32_t first_pool = 0;
  uint32_t slots_per_pool = 0;  // S
  uint32_t slots_total = 0;     // S * Pd
  SolPool<C, E>* top_pool = nullptr;
  SolPools<C, E>* pools = nullptr;
  uint32_t strategy = 2;

  static ThreadVars& instance() {
    static thread_local ThreadVars vars;
    return vars;
  }

  // T of a launch: thread_count, or min(64 * ceil(n / 64), 512).
  static uint32_t launch_threads(const Options<E>& options) {
    return options.thread_count != 0 ? options.thread_count
                                     : std::min<uint32_t>(64 * solution_word_count(options.var_count), 512);
  }

  // B of a launch of T threads: block_count, or as many blocks of T as the
  // device keeps resident (0 when not one block fits a multiprocessor).
  static uint64_t launch_blocks(const Options<E>& options, uint32_t threads, uint32_t max_threads_per_mp,
                                uint32_t mp_count) {
    if (options.block_count != 0) return options.block_count;
    // No variable means no threads; leave B at 0 rather than divide by it.
    const uint64_t per_mp = threads != 0 ? max_threads_per_mp / threads : 0;
    return per_mp * mp_count;
  }

  // S of B blocks over Pd pools: ceil(4B / Pd) target slots per pool.
  static uint64_t launch_slots_per_pool(uint64_t blocks, uint32_t pools_per_dev) {
    return (4 * blocks + pools_per_dev - 1) / pools_per_dev;
  }

  // The settings of the host thread of `device`: T, B and S as above.
  void fill(const Options<E>& options, uint32_t devices, uint32_t device_index, uint32_t pools_per_dev,
            uint32_t max_threads_per_mp, uint32_t mp_count, SolPool<C, E>* top, SolPools<C, E>* all_pools) {
    device_count = devices;
    device = device_index;
    target_energy = options.target_energy;
    verbose = options.verbose;
    time_limit = options.time_limit;
    max_threads_per_multiprocessor = max_threads_per_mp;
    multiprocessor_count = mp_count;
    threads_per_block = launch_threads(options);
    blocks = fit("blocks", launch_blocks(options, threads_per_block, max_threads_per_mp, mp_count));
    pools_per_device = pools_per_dev;
    total_pools = fit("total pools", uint64_t{devices} * pools_per_dev);
    top_capacity = options.top_sols_capacity;
    pool_capacity = options.solpool_capacity;
    first_pool = fit("first pool", uint64_t{device_index} * pools_per_dev);
    if (pools_per_dev == 0) throw std::invalid_argument("ThreadVars: a device needs at least one pool");
    const uint64_t s = launch_slots_per_pool(blocks, pools_per_dev);
    slots_per_pool = fit("slots per pool", s);
    slots_total = fit("result slots", s * pools_per_dev);
    top_pool = top;
    pools = all_pools;
    strategy = options.strategy;
  }

 private:
  static uint32_t fit(const char* what, uint64_t v) {
    if (v > 0xFFFFFFFFu) {
      throw std::out_of_range(std::string("ThreadVars: ") + what + " " + std::to_string(v) +
                              " exceed the kernel's 32-bit counts");
    }
    return static_cast<uint32_t>(v);
  }
};

}  // namespace vexo::kiln
