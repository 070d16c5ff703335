// SolDelta: one running enumeration of the exhaustive search. It holds an
// assignment with its energy and every variable's flip gain; a flip adds the
// gain and updates the gains of the variables sharing a term with the
// flipped one, so walking the binary reflected Gray code over the variable
// order (step i flips position ctz(i)) costs one row per assignment.
// Arithmetic wraps in E, so results are exact whenever every assignment's
// energy fits E, even when intermediate gains do not.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "solvers/exhaustive_cpu_impl/gray_walk.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/zero_gains.hpp"

namespace vexo::exhaustive {

template <class C, class E>
class SearchAlgorithm;

template <class C, class E>
class SolDelta {
 public:
  using Model = DeltaModel<C, E>;
  using Algo = SearchAlgorithm<C, E>;
  using ET = IntTraits<E>;
  using U = decltype(ET::unsigned_of(E{}));

  // The all-zero assignment of the model, with its gains.
  SolDelta(const Model& dm, Algo& algo, const std::vector<uint32_t>& order)
      : dm_(&dm), algo_(&algo), var_order_(&order), bits_((size_t{dm.var_count_} + 63) / 64, 0),
        value_mask_(dm.var_count_, U(0)), energy_(dm.energy_all_zero_), gain_(dm.var_count_),
        pending_(dm.var_count_, E(0)),
        true_count_(dm.hi_negated_count_), best_seen_(algo.best_energy_) {
    for (uint32_t v = 0; v < dm.var_count_; ++v) gain_[v] = all_zero_gain(dm, v);
    touched_.resize(touch_bound(dm));
  }

  uint32_t var_count() const { return dm_->var_count_; }
  bool value(uint32_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }

  // Flips the variable at position p of the order.
  void flip(uint32_t p) {
    if (dm_->hi_table_count_ == 0)
      flip_impl<true>(p);
    else
      flip_impl<false>(p);
  }

  // Hands the current assignment to the collector. This thread's view of
  // the best never lies below the true best, so in best-only mode a report
  // at or above it, and in the best-energy list mode one above it, can
  // change nothing and is dropped without a lock.
  void report() {
    if (algo_->prefilter_best_ && !(energy_ < best_seen_)) return;
    if (algo_->prefilter_list_ && best_seen_ < energy_) return;
    algo_->collect(energy_, bits_.data(), static_cast<uint32_t>(bits_.size()), &best_seen_);
  }

  // Visits the 2^(k+1) - 1 assignments reached by flipping positions 0 ... k
  // in Gray code order (position 0 most often), reporting each. Returns at
  // once when the search's stop flag is set. k reaches n - 1 for any u32 n.
  void enumerate(int64_t k) {
    if (k < 0) return;
    if (dm_->hi_table_count_ == 0)
      enumerate_impl<true>(k);
    else
      enumerate_impl<false>(k);
  }

  const Model* dm_;
  Algo* algo_;
  const std::vector<uint32_t>* var_order_;
  std::vector<uint64_t> bits_;
  // Per variable, its value as a mask (all ones for 1): the flip reads the
  // other literals' values from here without shifting words.
  std::vector<U> value_mask_;
  E energy_;
  std::vector<E> gain_;
  std::vector<E> pending_;
  // Sized once for the most appends a flip can make, so a flip appends
  // without growing it; touched_count_ entries are in use.
  std::vector<uint32_t> touched_;
  uint32_t touched_count_ = 0;
  std::vector<uint16_t> true_count_;
  uint64_t flip_count_ = 0;
  // This thread's view of the best energy: never below the true best, and
  // brought down to it whenever a report reaches the collector.
  E best_seen_;

 private:
  // A flip appends at most once per entry of the variable's degree-2 row
  // and per other literal of each higher-degree term holding it.
  static size_t touch_bound(const Model& dm) {
    size_t bound = 0;
    for (uint32_t v = 0; v < dm.var_count_; ++v) {
      size_t count = dm.term2_offset_[v + 1] - dm.term2_offset_[v];
      for (uint32_t t = 0; t < dm.hi_table_count_; ++t) {
        count += size_t{t + 2} * (dm.hi_offset_of_[t][2 * v + 2] - dm.hi_offset_of_[t][2 * v]);
      }
      bound = std::max(bound, count);
    }
    return bound;
  }

  static E wrap_add(E a, E b) { return static_cast<E>(static_cast<U>(a) + static_cast<U>(b)); }

  template <bool kDirect>
  void enumerate_impl(int64_t k) {
    const std::atomic<bool>& stop = algo_->stop_;
    gray_walk(static_cast<uint64_t>(k), [&](uint64_t p) {
      if (stop.load(std::memory_order_relaxed)) return false;
      flip_impl<kDirect>(static_cast<uint32_t>(p));
      report();
      return true;
    });
  }

  void touch(uint32_t u) {
    if (pending_[u] == E(0)) touched_[touched_count_++] = u;
  }

  template <bool kDirect>
  void flip_impl(uint32_t p) {
    const Model& dm = *dm_;
    const uint32_t v = (*var_order_)[p];
    energy_ = wrap_add(energy_, gain_[v]);
    const bool was_one = value(v);
    // The gain changes of the flip carry the sign of d (+1 when v rises to
    // 1, -1 when it falls) times 1 - 2*lambda_u, lambda_u the other
    // literal's value; flip_mask holds the sign of d.
    const U flip_mask = was_one ? ~U(0) : U(0);
    const uint32_t begin = dm.term2_offset_[v];
    const uint32_t end = dm.term2_offset_[v + 1];
    const uint32_t* other = dm.term2_other_.data();
    const C* coeff = dm.term2_coeff_.data();
    const U* value_mask = value_mask_.data();
    if constexpr (kDirect) {
      // Without terms of degree 3 or more every change lands on the gain at
      // once; the sum is the same modulo 2^bits as the collected form below.
      E* gain = gain_.data();
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t o = other[i];
        const uint32_t u = o & kVarMask;
        const U m = value_mask[u] ^ (U(0) - U(o >> 31)) ^ flip_mask;
        const U c = static_cast<U>(static_cast<E>(coeff[i]));
        gain[u] = static_cast<E>(static_cast<U>(gain[u]) + ((c ^ m) - m));
      }
    } else {
      touched_count_ = 0;
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t o = other[i];
        const uint32_t u = o & kVarMask;
        const U m = value_mask[u] ^ (U(0) - U(o >> 31)) ^ flip_mask;
        const U c = static_cast<U>(static_cast<E>(coeff[i]));
        const E change = static_cast<E>((c ^ m) - m);
        if (change == E(0)) continue;
        touch(u);
        pending_[u] = wrap_add(pending_[u], change);
      }
      flip_hi(v, was_one);
      for (uint32_t i = 0; i < touched_count_; ++i) {
        const uint32_t u = touched_[i];
        if (pending_[u] != E(0)) {
          gain_[u] = wrap_add(gain_[u], pending_[u]);
          pending_[u] = E(0);
        }
      }
    }
    gain_[v] = static_cast<E>(U(0) - static_cast<U>(gain_[v]));
    bits_[v >> 6] ^= uint64_t{1} << (v & 63);
    value_mask_[v] = ~value_mask_[v];
    if (++flip_count_ == kFlipBatch) {
      algo_->add_flips(kFlipBatch);
      flip_count_ = 0;
    }
  }

  // The terms of degree 3 or more that hold v. A term changes other gains
  // only when at least m - 2 of its other literals are 1: with all of them
  // 1 every other variable's gain moves by -w, with exactly one 0 only that
  // variable's gain moves, by +w (w = s * d * coefficient, s = -1 for a
  // negated occurrence).
  void flip_hi(uint32_t v, bool was_one) {
    const Model& dm = *dm_;
    uint16_t* true_count = true_count_.data();
    size_t term_base = 0;
    for (uint32_t t = 0; t < dm.hi_table_count_; ++t) {
      const uint32_t m = t + 3;
      const uint32_t* offset = dm.hi_offset_of_[t];
      const uint16_t* position = dm.hi_position_of_[t];
      const uint32_t* term = dm.hi_term_of_[t];
      const uint32_t* lits = dm.literals_[t + 2];
      const C* cs = dm.coeffs_[t + 2];
      uint16_t* counts = true_count + term_base;
      term_base += dm.term_counts_[t + 2];
      for (int negated = 0; negated < 2; ++negated) {
        // s * d is +1 exactly when the literal rises to 1.
        const bool rises = (negated != 0) == was_one;
        const uint32_t code = 2 * v + static_cast<uint32_t>(negated);
        for (uint32_t i = offset[code]; i < offset[code + 1]; ++i) {
          const uint32_t k = term[i];
          const uint32_t j = position[i];
          const uint32_t old = counts[k];
          counts[k] = static_cast<uint16_t>(rises ? old + 1 : old - 1);
          const uint32_t others = rises ? old : old - 1;
          if (others + 2 < m) continue;
          const E c = ET::from(cs[k]);
          const E w = rises ? c : ET::neg(c);
          const uint32_t* tl = lits + size_t{m} * k;
          if (others == m - 1) {
            const E minus_w = ET::neg(w);
            for (uint32_t q = 0; q < m; ++q) {
              if (q == j) continue;
              const uint32_t u = tl[q] & kVarMask;
              touch(u);
              pending_[u] = wrap_add(pending_[u], minus_w);
            }
          } else {
            for (uint32_t q = 0; q < m; ++q) {
              if (q == j) continue;
              const uint32_t u = tl[q] & kVarMask;
              if (value(u) != ((tl[q] >> 31) != 0)) continue;  // literal is 1
              touch(u);
              pending_[u] = wrap_add(pending_[u], w);
              break;
            }
          }
        }
      }
    }
  }

  static constexpr uint64_t kFlipBatch = 1000;
};

}  // namespace vexo::exhaustive
