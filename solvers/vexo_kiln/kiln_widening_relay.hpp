// The cppint build's callback relay. Its engines search in int64_t, __int128
// or unbounded integers and report through the plug-in's one callback slot
// with a pointer to their own energy type. In this build the slot holds
// relay_entry while the caller has a callback registered, and every engine
// is created with a RelayOwner in place of the caller's owner: relay_entry
// widens the energy to an abi_bigint (limbs freed once the callback
// returns) and calls the caller's callback with the caller's owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "vexo/energy.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/narrowed_model.hpp"

namespace vexo::kiln {

// What an engine of the cppint build holds as its owner. The CPU engines
// report a new best only for an owner; the relay owner is never null, so a
// CPU engine's relay drops event 1 when the caller gave no owner.
class RelayOwner {
 public:
  using Forward = double (*)(KilnProgressCallback cb, void* owner, const void* energy, const uint64_t* words,
                             int32_t event, double time);

  // W is the engine's energy type; cpu: the engine is a CPU solver.
  template <class W>
  static RelayOwner make(const void* owner, bool cpu) {
    return RelayOwner(owner, cpu, &forward<W>);
  }

  double report(KilnProgressCallback cb, const void* energy, const uint64_t* words, int32_t event,
                double time) const {
    if (owner_ == nullptr && cpu_ && event == kEventNewBest) return -1.0;
    return forward_(cb, const_cast<void*>(owner_), energy, words, event, time);
  }

 private:
  RelayOwner(const void* owner, bool cpu, Forward forward) : owner_(owner), cpu_(cpu), forward_(forward) {}

  template <class W>
  static double forward(KilnProgressCallback cb, void* owner, const void* energy, const uint64_t* words,
                        int32_t event, double time) {
    if constexpr (std::is_same_v<W, energy_t>) {
      return cb(owner, energy, words, event, time);  // already an abi_bigint
    } else {
      double r = -1.0;
      EnergyTraits<energy_t>::with_handout(widen_integer<W>(*static_cast<const W*>(energy)),
                                           [&](const abi_bigint* wide) { r = cb(owner, wide, words, event, time); });
      return r;
    }
  }

  const void* owner_;
  bool cpu_;
  Forward forward_;
};

// The caller's callback; the engines' slot holds relay_entry beside it.
inline std::atomic<KilnProgressCallback>& caller_callback_slot() {
  static std::atomic<KilnProgressCallback> slot{nullptr};
  return slot;
}

inline double relay_entry(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  const KilnProgressCallback cb = caller_callback_slot().load();
  if (cb == nullptr) return -1.0;
  return static_cast<const RelayOwner*>(owner)->report(cb, energy, words, event, time);
}

// Both registration entries of the cppint build; a null callback empties
// both slots, so the engines raise no events, as without a registration.
inline void register_relayed_callback(KilnProgressCallback callback) {
  caller_callback_slot().store(callback);
  register_callback(callback != nullptr ? &relay_entry : nullptr);
}

}  // namespace vexo::kiln
