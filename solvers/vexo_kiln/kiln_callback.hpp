// The Kiln plug-in's one progress-callback slot, shared by the GPU and CPU
// registration entries (the latest registration wins), and the event codes
// it is called with. Searches read the slot without a lock, so it is an
// atomic pointer; a null slot means no reports.
#pragma once

#include <atomic>
#include <cstdint>

#include "vexo/plugin_callbacks.hpp"

namespace vexo::kiln {

// 0: search start (all-zero energy and words; the result sets the timer);
// 1: new best solution; 2: timer tick.
enum KilnEvent : int32_t { kEventStart = 0, kEventNewBest = 1, kEventTimer = 2 };

inline std::atomic<KilnProgressCallback>& callback_slot() {
  static std::atomic<KilnProgressCallback> slot{nullptr};
  return slot;
}

inline void register_callback(KilnProgressCallback callback) { callback_slot().store(callback); }

inline KilnProgressCallback registered_callback() { return callback_slot().load(); }

}  // namespace vexo::kiln
