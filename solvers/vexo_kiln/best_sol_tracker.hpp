// BestSolTracker: one best solution shared by the threads of a search (the
// search's best, also called the CPU best, or the start of one pass): the
// easy solver's holder, which takes a solution only when it is strictly
// lower, under its mutex, with times on the plug-in's clock. Beside it a
// snapshot of the energy, written under that mutex, serves the quick tests
// that other threads make without the lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/energy_snapshot.hpp"
#include "vexo/best_sol_holder.hpp"
#include "vexo/search_clock.hpp"

namespace vexo::kiln {

template <class E>
class BestSolTracker : public vexo::BestSolHolder<E> {
 public:
  using Base = vexo::BestSolHolder<E>;

  // Holds `bits` (resized to the word count) and `energy`, tts 0; tts
  // counts from `start` on the plug-in's clock.
  BestSolTracker(uint32_t var_count, const E& energy, std::vector<uint64_t> bits, double start)
      : Base(var_count, energy, std::move(bits), start), start_(start), snapshot_(energy) {}

  // (true, tts) when e is strictly below the held energy, which then takes
  // e and the words; (false, 0) otherwise.
  std::pair<bool, double> offer(const E& e, const uint64_t* bits) {
    return Base::offer(
        e, bits, [] { return vexo::time().second; }, [this](const E& held) { snapshot_.store(held); });
  }

  // The held energy read without the lock, always a value that was held.
  E energy_snapshot() const { return snapshot_.load(); }

  double tts() const { return Base::time(); }
  double start() const { return start_; }

 private:
  const double start_;
  EnergySnapshot<E> snapshot_;
};

}  // namespace vexo::kiln
