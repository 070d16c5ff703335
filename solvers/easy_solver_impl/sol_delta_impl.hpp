// SolDeltaImpl: one search thread's assignment with its energy and the exact
// flip gain (delta) of every variable, updated incrementally by a flip that
// walks only the flipped variable's term occurrences. Per-term true-literal
// counters decide in O(1) whether a term of degree >= 3 moves any delta;
// contributions gather in per-variable accumulators so each changed variable
// costs one re-key in the heaps of improving (< 0) or positive (> 0) deltas.
// A fixed-width delta is kept modulo 2^bits and may have wrapped, so the
// heap it joins and its key come from GainOrder at the current energy, which
// every energy fits. The tabu tenure and whether flips are counted are
// chosen by the search that uses it.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "solvers/easy_solver_impl/easy_min_heap.hpp"
#include "solvers/easy_solver_impl/tabu_list.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/gain_order.hpp"
#include "vexo/zero_gains.hpp"

namespace vexo::easy {

template <class C, class E, bool CountFlips = true>
class SolDeltaImpl {
 public:
  using Model = DeltaModel<C, E>;
  using ET = IntTraits<E>;
  using Order = GainOrder<E>;
  using Heap = EasyMinHeap<typename Order::Key>;

  explicit SolDeltaImpl(const Model& model) : SolDeltaImpl(model, TabuList::tenure_for(model.var_count_)) {}

  // The all-zero state: exactly the negated literals are true.
  SolDeltaImpl(const Model& model, uint32_t tenure)
      : model_(model),
        n_(model.var_count_),
        words_((model.var_count_ + 63) / 64),
        bits_(words_, 0),
        energy_(model.energy_all_zero_),
        delta_(n_, E(0)),
        improving_(n_),
        positive_(n_),
        acc_(n_, E(0)),
        tabu_(n_, tenure),
        counters_(model.hi_negated_count_) {
    table_term_base_.resize(model.hi_table_count_);
    for (uint32_t t = 0; t < model.hi_table_count_; ++t) {
      table_term_base_[t] = static_cast<uint32_t>(model.hi_negated_count_of_[t] - model.hi_negated_count_.data());
    }
    for (uint32_t v = 0; v < n_; ++v) delta_[v] = all_zero_gain(model, v);
    fill_heaps();
  }

  void set_all_ones() {
    improving_.clear();
    positive_.clear();
    for (uint32_t w = 0; w < words_; ++w) bits_[w] = ~uint64_t{0};
    if (n_ % 64 != 0) bits_[words_ - 1] = (uint64_t{1} << (n_ % 64)) - 1;
    for (uint32_t v = 0; v < n_; ++v) delta_[v] = model_.coeff_sum_[v];
    energy_ = model_.energy_all_one_;
    fill_heaps();
    for (uint32_t t = 0; t < model_.hi_table_count_; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t base = table_term_base_[t];
      const uint32_t count = model_.term_counts_[t + 2];
      for (uint32_t k = 0; k < count; ++k) {
        counters_[base + k] = static_cast<uint16_t>(degree - model_.hi_negated_count_[base + k]);
      }
    }
  }

  // Flips v and updates energy, every changed delta, both heaps, the tabu
  // list and the counters. With `collect` the result lists each variable
  // other than v whose delta changed, once.
  std::vector<uint32_t> flip_with_updated_vars(uint32_t v, bool collect) {
    assert(v < n_ && "index < var_count_");
    std::vector<uint32_t> changed;
    if (collect) changed.reserve(16);
    const bool was_one = bit(v);
    touched_.clear();

    // Degree 2: the row entry's coefficient is already signed for v's
    // literal; s flips it again when u's literal is currently true.
    {
      const uint32_t end = model_.term2_offset_[v + 1];
      for (uint32_t i = model_.term2_offset_[v]; i < end; ++i) {
        const uint32_t other = model_.term2_other_[i];
        const uint32_t u = other & kVarMask;
        const bool u_true = bit(u) != ((other & kNegatedBit) != 0);
        // dir = -1 when v falls; the product dir * s is -1 exactly when one
        // of (v falls, u's literal is true) holds.
        accumulate(u, ET::from(model_.term2_coeff_[i]), was_one != u_true);
      }
    }

    for (uint32_t t = 0; t < model_.hi_table_count_; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t* offset = model_.hi_offset_of_[t];
      const uint32_t* terms = model_.hi_term_of_[t];
      const uint16_t* positions = model_.hi_position_of_[t];
      const uint32_t* lits = model_.literals_[t + 2];
      const C* cs = model_.coeffs_[t + 2];
      uint16_t* counters = counters_.data() + table_term_base_[t];
      for (int negated = 0; negated < 2; ++negated) {
        const uint32_t begin = offset[2 * v + negated];
        const uint32_t end = offset[2 * v + negated + 1];
        // b: v's literal becomes true (plain and rising, or negated and falling).
        const bool b = (negated != 0) == was_one;
        for (uint32_t i = begin; i < end; ++i) {
          const uint32_t k = terms[i];
          const uint32_t old = counters[k];
          counters[k] = static_cast<uint16_t>(b ? old + 1 : old - 1);
          if (old + b + 1 < degree) continue;
          // amount = c * sigma * dir = +c when the literal becomes true.
          const uint32_t* term = lits + size_t{degree} * k;
          const uint32_t own = positions[i];
          if (old - (1 - b) == degree - 1) {
            for (uint32_t j = 0; j < degree; ++j) {
              if (j != own) accumulate(term[j] & kVarMask, ET::from(cs[k]), b);
            }
          } else {
            for (uint32_t j = 0; j < degree; ++j) {
              if (j == own) continue;
              const uint32_t w = term[j] & kVarMask;
              if (bit(w) == ((term[j] & kNegatedBit) != 0)) {  // literal false
                accumulate(w, ET::from(cs[k]), !b);
                break;
              }
            }
          }
        }
      }
    }

    ET::add_to(energy_, delta_[v]);
    bits_[v >> 6] ^= uint64_t{1} << (v & 63);

    for (const uint32_t w : touched_) {
      if (ET::is_zero(acc_[w])) continue;
      assert(w != v && "i != index");
      if (collect) changed.push_back(w);
      remove_from_heap(w);
      ET::add_to(delta_[w], acc_[w]);
      acc_[w] = E(0);
      add_to_heap(w);
    }

    remove_from_heap(v);
    delta_[v] = ET::neg(delta_[v]);
    add_to_heap(v);

    tabu_.push(v);
    if constexpr (CountFlips) ++flips_;
    return changed;
  }

  bool bit(uint32_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }

  const Model& model() const { return model_; }
  uint32_t var_count() const { return n_; }
  uint32_t word_count() const { return words_; }
  const std::vector<uint64_t>& bits() const { return bits_; }
  const E& energy() const { return energy_; }
  const E& delta(uint32_t v) const { return delta_[v]; }
  // Keyed by GainOrder<E>::key of the delta.
  const Heap& improving() const { return improving_; }
  const Heap& positive() const { return positive_; }
  const TabuList& tabu() const { return tabu_; }
  const std::vector<uint16_t>& counters() const { return counters_; }
  uint64_t flips() const { return flips_; }

 private:
  // acc[u] += c, or -= c when `subtract`; u joins touched on leaving zero.
  void accumulate(uint32_t u, const E& c, bool subtract) {
    E& a = acc_[u];
    if (ET::is_zero(a)) touched_.push_back(u);
    if (subtract) {
      ET::sub_from(a, c);
    } else {
      ET::add_to(a, c);
    }
  }

  // By membership: the energy has already moved on when a stale delta
  // leaves its heap.
  void remove_from_heap(uint32_t w) {
    if (improving_.contains(w)) {
      improving_.erase(w);
    } else if (positive_.contains(w)) {
      positive_.erase(w);
    }
  }

  // w's delta and the energy must be current.
  void add_to_heap(uint32_t w) {
    const int s = Order::sign(energy_, delta_[w]);
    if (s < 0) {
      improving_.insert(w, Order::key(delta_[w]));
    } else if (s > 0) {
      positive_.insert(w, Order::key(delta_[w]));
    }
  }

  void fill_heaps() {
    for (uint32_t v = 0; v < n_; ++v) add_to_heap(v);
  }

  const Model& model_;
  uint32_t n_;
  uint32_t words_;
  std::vector<uint64_t> bits_;
  E energy_;
  std::vector<E> delta_;
  Heap improving_;
  Heap positive_;
  std::vector<E> acc_;
  std::vector<uint32_t> touched_;
  TabuList tabu_;
  std::vector<uint16_t> counters_;
  std::vector<uint32_t> table_term_base_;
  uint64_t flips_ = 0;
};

}  // namespace vexo::easy
