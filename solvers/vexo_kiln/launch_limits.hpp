// check_launch_limits: before a GPU search does any device work, the launch
// each of its devices would get (thread_count and block_count, or what the
// host loop computes for 0) is held against that device's properties: the
// threads of one block, the blocks of a grid, and a work space (its ring
// counts and its bytes) that the device can hold. A caller's key the device
// cannot run is refused by name with std::invalid_argument; a launch that
// follows from the model alone is left to the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_solver_impl.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/solution_words.hpp"

namespace vexo::kiln {

namespace detail {

[[noreturn]] inline void refuse_launch_key(const char* key, uint64_t value, const std::string& why) {
  throw std::invalid_argument(std::string("KilnSolver: \"") + key + "\" " + std::to_string(value) + " " + why);
}

}  // namespace detail

// The launch of plug-in device `device` (properties `props`, `pools` pools,
// `hi_terms` terms of degree 3 and more in its model copy).
template <class C, class E>
void check_launch_shape(const Options<E>& options, const device::DeviceProps& props, uint32_t device,
                        uint32_t pools, size_t hi_terms) {
  using TV = ThreadVars<C, E>;
  const std::string on = "device " + std::to_string(device);
  const uint32_t threads = TV::launch_threads(options);
  if (options.thread_count != 0 && threads > static_cast<uint64_t>(props.max_threads_per_block)) {
    detail::refuse_launch_key("thread_count", threads,
                              "is above the " + std::to_string(props.max_threads_per_block) +
                                  " threads per block of " + on);
  }
  const uint64_t blocks =
      TV::launch_blocks(options, threads, static_cast<uint32_t>(props.max_threads_per_multiprocessor),
                        static_cast<uint32_t>(props.multiprocessor_count));
  if (options.block_count != 0 && blocks > static_cast<uint64_t>(props.max_grid_size)) {
    detail::refuse_launch_key("block_count", blocks,
                              "is above the " + std::to_string(props.max_grid_size) + " blocks of a grid of " + on);
  }
  if (options.block_count == 0 && options.thread_count != 0 && blocks == 0) {
    detail::refuse_launch_key("thread_count", threads,
                              "leaves no block resident on " + on + ", whose multiprocessors run " +
                                  std::to_string(props.max_threads_per_multiprocessor) + " threads");
  }

  // The work space grows with B; a block count the caller set, or one
  // that follows from the caller's thread count, answers for it.
  const char* key = options.block_count != 0 ? "block_count" : options.thread_count != 0 ? "thread_count" : nullptr;
  if (key == nullptr) return;
  const uint64_t value = options.block_count != 0 ? options.block_count : options.thread_count;
  const uint64_t slots = TV::launch_slots_per_pool(blocks, pools);
  const uint64_t slots_total = slots * pools;
  if (slots_total > 0xFFFFFFFFu) {
    detail::refuse_launch_key(key, value,
                              "gives " + on + " " + std::to_string(slots_total) +
                                  " result slots, beyond the kernel's 32-bit counts");
  }
  const WorkSpaceShape shape{blocks, threads, options.var_count, solution_word_count(options.var_count),
                             pools, slots, slots_total};
  const std::optional<size_t> bytes = BlockWorkSpace<C, E>::device_bytes(shape, hi_terms);
  if (!bytes) detail::refuse_launch_key(key, value, "gives " + on + " a work space beyond the address space");
  if (*bytes > props.total_global_mem) {
    detail::refuse_launch_key(key, value,
                              "gives " + on + " a work space of " + std::to_string(*bytes) + " bytes, beyond its " +
                                  std::to_string(props.total_global_mem) + " bytes of memory");
  }
}

// Every device of `solver`, before a search of a model with variables
// touches any of them.
template <class C, class E>
void check_launch_limits(KilnInitImpl& init, const KilnSolverImpl<C, E>& solver, const Options<E>& options) {
  const uint32_t pools = GlobalVars<C, E>::pools_per_device_for(options.solpool_per_device, solver.devices());
  for (uint32_t d = 0; d < solver.devices(); ++d) {
    check_launch_shape<C, E>(options, init.device_prop(static_cast<int>(d)), d, pools,
                             solver.device_models[d].hi_term_count);
  }
}

}  // namespace vexo::kiln
