// BestSolTracker: one best solution shared by the threads of a search (the
// search's best, also called the CPU best, or the start of one pass). It
// takes a solution only when it is strictly lower, under its mutex, so the
// held energy only falls; a snapshot of the energy beside it serves the
// quick tests that other threads make without the lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/energy_snapshot.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/solution_words.hpp"

namespace vexo::kiln {

template <class E>
class BestSolTracker {
 public:
  // Holds `bits` (resized to the word count) and `energy`, tts 0; tts
  // counts from `start` on the plug-in's clock.
  BestSolTracker(uint32_t var_count, const E& energy, std::vector<uint64_t> bits, double start)
      : var_count_(var_count), words_(solution_word_count(var_count)), energy_(energy), bits_(std::move(bits)),
        start_(start), snapshot_(energy) {
    bits_.resize(words_, 0);
  }

  BestSolTracker(const BestSolTracker&) = delete;
  BestSolTracker& operator=(const BestSolTracker&) = delete;

  // (true, tts) when e is strictly below the held energy, which then takes
  // e and the words; (false, 0) otherwise.
  std::pair<bool, double> offer(const E& e, const uint64_t* bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(e < energy_)) return {false, 0.0};
    energy_ = e;
    std::copy(bits, bits + words_, bits_.begin());
    tts_ = vexo::time().second - start_;
    snapshot_.store(e);
    return {true, tts_};
  }

  // The held energy read without the lock, always a value that was held.
  E energy_snapshot() const { return snapshot_.load(); }

  // Energy, words and tts read together under the lock.
  template <class Fn>
  void read(Fn&& fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(energy_, bits_, tts_);
  }
  E energy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return energy_;
  }
  std::vector<uint64_t> bits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bits_;
  }
  double tts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tts_;
  }

  uint32_t var_count() const { return var_count_; }
  uint32_t words() const { return words_; }
  double start() const { return start_; }

 private:
  const uint32_t var_count_;
  const uint32_t words_;
  mutable std::mutex mutex_;
  E energy_;
  std::vector<uint64_t> bits_;
  const double start_;
  double tts_ = 0.0;
  EnergySnapshot<E> snapshot_;
};

}  // namespace vexo::kiln
