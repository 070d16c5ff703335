// GlobalVars, the state that every thread of one GPU search shares, found
// through a thread-local slot: the caller's thread and each host thread
// hold one reference while they take part in the search. GlobalVarsScope
// fills a thread's slot and empties it again when the thread leaves the
// search, so nothing reaches a search's state (or the solver's model it
// points to) after the search has returned. Also the process-wide flag that
// switches the default "TTS = " printing of a GPU search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/solution_words.hpp"

namespace vexo::kiln {

template <class C, class E>
class GlobalVars {
 public:
  using Model = DeltaModel<C, E>;

  // pools_option 0 picks the pools per device from the device count.
  GlobalVars(const void* owner, const Model& model, uint32_t devices, uint32_t pools_option, uint32_t strategy)
      : owner(owner), model(&model), n(model.var_count_), devices(devices),
        pools_per_device(pools_per_device_for(pools_option, devices)), total_pools(pools_per_device * devices),
        strategy(strategy) {}

  GlobalVars(const GlobalVars&) = delete;
  GlobalVars& operator=(const GlobalVars&) = delete;

  // The calling thread's slot: empty on a thread that takes part in no
  // search.
  static std::shared_ptr<GlobalVars>& instance() {
    static thread_local std::shared_ptr<GlobalVars> slot;
    return slot;
  }

  // The option when it is not 0; otherwise the smallest k >= 1 with
  // k * devices >= 8, so the search keeps at least eight pools.
  static uint32_t pools_per_device_for(uint32_t option, uint32_t devices) {
    if (option != 0) return option;
    if (devices == 0) return 8;
    return (8 + devices - 1) / devices;
  }

  uint32_t var_count() const { return n; }
  uint32_t word_count() const { return solution_word_count(n); }

  const void* const owner;
  const Model* const model;
  const uint32_t n;  // kept by value: the model belongs to the solver
  const uint32_t devices;
  const uint32_t pools_per_device;
  const uint32_t total_pools;
  const uint32_t strategy;

  // The latest hint; guarded by hint_mutex, as is every change of
  // hint_counter (which is also read without the mutex as a quick test).
  std::vector<uint64_t> hint_words;
  bool has_hint = false;
  std::atomic<int32_t> hint_counter{0};
  std::mutex hint_mutex;

  // Flips of all devices in this search.
  std::atomic<uint64_t> flip_total{0};
};

// Puts a search's state into the calling thread's slot for the life of the
// scope, replacing what was there, and empties the slot at the end.
template <class C, class E>
class GlobalVarsScope {
 public:
  explicit GlobalVarsScope(std::shared_ptr<GlobalVars<C, E>> vars) {
    GlobalVars<C, E>::instance() = std::move(vars);
  }
  ~GlobalVarsScope() { GlobalVars<C, E>::instance().reset(); }
  GlobalVarsScope(const GlobalVarsScope&) = delete;
  GlobalVarsScope& operator=(const GlobalVarsScope&) = delete;
};

// Set from a GPU search's "enable_default_callback" right after its
// parameters are read; the top pool prints new bests while it is on.
inline std::atomic<bool>& default_callback_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace vexo::kiln
