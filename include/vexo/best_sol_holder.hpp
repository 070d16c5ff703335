// One best solution shared by the search threads (the global best of a
// search or the best of one pass). offer() takes a solution only when it is
// strictly lower, under the holder's mutex, so the held energy only falls.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace vexo {

template <class E>
class BestSolHolder {
 public:
  // Starts with the given solution, time 0, clock origin `start`.
  BestSolHolder(uint32_t var_count, const E& energy, std::vector<uint64_t> bits, double start)
      : var_count_(var_count), words_((var_count + 63) / 64), energy_(energy), bits_(std::move(bits)),
        start_(start) {
    bits_.resize(words_, 0);
  }

  struct NoAction {
    void operator()(const E&) const {}
  };

  // (true, time since start) when energy is strictly lower than the held one;
  // on_take then sees the new energy while the lock is still held.
  template <class Clock, class OnTake = NoAction>
  std::pair<bool, double> offer(const E& energy, const uint64_t* bits, Clock&& now, OnTake&& on_take = OnTake{}) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(energy < energy_)) return {false, 0.0};
    energy_ = energy;
    std::copy(bits, bits + words_, bits_.begin());
    time_ = now() - start_;
    on_take(energy_);
    return {true, time_};
  }

  E energy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return energy_;
  }
  double time() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
  }
  std::vector<uint64_t> bits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bits_;
  }
  // Energy, words and time read together.
  template <class Fn>
  void read(Fn&& fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    fn(energy_, bits_, time_);
  }

  uint32_t var_count() const { return var_count_; }
  uint32_t words() const { return words_; }

 private:
  const uint32_t var_count_;
  const uint32_t words_;
  mutable std::mutex mutex_;
  E energy_;
  std::vector<uint64_t> bits_;
  const double start_;
  double time_ = 0.0;
};

}  // namespace vexo
