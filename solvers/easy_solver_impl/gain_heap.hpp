// GainHeap: variables ordered by their exact flip gain, then by index, when
// the gains may be kept modulo 2^bits. It is two EasyMinHeaps, the negative
// gains and the rest, keyed by GainOrder: a gain's sign needs the energy at
// which it was read, its key within one sign does not, so the order holds
// while the energy moves on as long as every key is re-read when its gain
// changes.
#pragma once

#include <cstdint>

#include "solvers/easy_solver_impl/easy_min_heap.hpp"
#include "vexo/gain_order.hpp"

namespace vexo::easy {

template <class E>
class GainHeap {
 public:
  using Order = GainOrder<E>;

  explicit GainHeap(uint32_t var_count) : negative_(var_count), rest_(var_count) {}

  // gain is var's flip gain at the current energy.
  void insert(uint32_t var, const E& energy, const E& gain) {
    (Order::sign(energy, gain) < 0 ? negative_ : rest_).insert(var, Order::key(gain));
  }
  void erase(uint32_t var) { (negative_.contains(var) ? negative_ : rest_).erase(var); }
  bool contains(uint32_t var) const { return negative_.contains(var) || rest_.contains(var); }
  bool empty() const { return negative_.empty() && rest_.empty(); }

  // The variable of least gain, smallest index on ties; the heap must not
  // be empty.
  uint32_t pop_first() { return negative_.empty() ? rest_.pop_first() : negative_.pop_first(); }

 private:
  EasyMinHeap<typename Order::Key> negative_;
  EasyMinHeap<typename Order::Key> rest_;
};

}  // namespace vexo::easy
