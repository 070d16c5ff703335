// SolDelta over unbounded integers: the enumeration state of the cppint
// build's fallback, for models no fixed width holds. The same walk and the
// same gain updates as the fixed-width state, with exact sums in place of
// wrapping masks: a flip adds the flipped variable's gain and moves the
// gains of the variables sharing a term with it straight away.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "solvers/exhaustive_cpu_impl/gray_walk.hpp"
#include "solvers/exhaustive_cpu_impl/sol_delta.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"
#include "vexo/zero_gains.hpp"

namespace vexo::exhaustive {

// C is energy_t as well; a partial specialization so that nothing is
// compiled where it is not used.
template <class C>
class SolDelta<C, energy_t> {
 public:
  using Model = DeltaModel<C, energy_t>;
  using Algo = SearchAlgorithm<C, energy_t>;

  // The all-zero assignment of the model, with its gains.
  SolDelta(const Model& dm, Algo& algo, const std::vector<uint32_t>& order)
      : dm_(&dm), algo_(&algo), var_order_(&order), bits_((size_t{dm.var_count_} + 63) / 64, 0),
        energy_(dm.energy_all_zero_), gain_(dm.var_count_), true_count_(dm.hi_negated_count_),
        best_seen_(algo.best_energy_) {
    for (uint32_t v = 0; v < dm.var_count_; ++v) gain_[v] = all_zero_gain(dm, v);
  }

  uint32_t var_count() const { return dm_->var_count_; }
  bool value(uint32_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }

  // Flips the variable at position p of the order.
  void flip(uint32_t p) { flip_var((*var_order_)[p]); }

  // As the fixed-width state: reports that the thread's view of the best
  // rules out are dropped without a lock.
  void report() {
    if (algo_->prefilter_best_ && !(energy_ < best_seen_)) return;
    if (algo_->prefilter_list_ && best_seen_ < energy_) return;
    algo_->collect(energy_, bits_.data(), static_cast<uint32_t>(bits_.size()), &best_seen_);
  }

  // Visits the 2^(k+1) - 1 assignments reached by flipping positions 0 ... k
  // in Gray code order, reporting each, until the search's stop flag is set.
  // k reaches n - 1 for any u32 n.
  void enumerate(int64_t k) {
    if (k < 0) return;
    const std::atomic<bool>& stop = algo_->stop_;
    gray_walk(static_cast<uint64_t>(k), [&](uint64_t p) {
      if (stop.load(std::memory_order_relaxed)) return false;
      flip(static_cast<uint32_t>(p));
      report();
      return true;
    });
  }

 private:
  void flip_var(uint32_t v) {
    const Model& dm = *dm_;
    energy_ += gain_[v];
    const bool was_one = value(v);
    // A quadratic term moves the other variable's gain by +-c: negative
    // exactly when the other literal's value, its negation and v's old
    // value have odd parity.
    for (uint32_t i = dm.term2_offset_[v]; i < dm.term2_offset_[v + 1]; ++i) {
      const uint32_t o = dm.term2_other_[i];
      const uint32_t u = o & kVarMask;
      const bool minus = (value(u) != ((o >> 31) != 0)) != was_one;
      if (minus)
        gain_[u] -= dm.term2_coeff_[i];
      else
        gain_[u] += dm.term2_coeff_[i];
    }
    flip_hi(v, was_one);
    gain_[v] = -gain_[v];
    bits_[v >> 6] ^= uint64_t{1} << (v & 63);
    if (++flip_count_ == kFlipBatch) {
      algo_->add_flips(kFlipBatch);
      flip_count_ = 0;
    }
  }

  // The terms of degree 3 or more that hold v, by their true-literal
  // counts: with all other literals 1 every other variable's gain moves by
  // -w, with exactly one of them 0 only that variable's gain moves, by +w
  // (w = s * d * coefficient, s = -1 for a negated occurrence).
  void flip_hi(uint32_t v, bool was_one) {
    const Model& dm = *dm_;
    size_t term_base = 0;
    for (uint32_t t = 0; t < dm.hi_table_count_; ++t) {
      const uint32_t m = t + 3;
      const uint32_t* offset = dm.hi_offset_of_[t];
      const uint16_t* position = dm.hi_position_of_[t];
      const uint32_t* term = dm.hi_term_of_[t];
      const uint32_t* lits = dm.literals_[t + 2];
      const C* cs = dm.coeffs_[t + 2];
      uint16_t* counts = true_count_.data() + term_base;
      term_base += dm.term_counts_[t + 2];
      for (int negated = 0; negated < 2; ++negated) {
        const bool rises = (negated != 0) == was_one;
        const uint32_t code = 2 * v + static_cast<uint32_t>(negated);
        for (uint32_t i = offset[code]; i < offset[code + 1]; ++i) {
          const uint32_t k = term[i];
          const uint32_t j = position[i];
          const uint32_t old = counts[k];
          counts[k] = static_cast<uint16_t>(rises ? old + 1 : old - 1);
          const uint32_t others = rises ? old : old - 1;
          if (others + 2 < m) continue;
          const energy_t w = rises ? energy_t(cs[k]) : energy_t(-cs[k]);
          const uint32_t* tl = lits + size_t{m} * k;
          for (uint32_t q = 0; q < m; ++q) {
            if (q == j) continue;
            const uint32_t u = tl[q] & kVarMask;
            if (others == m - 1) {
              gain_[u] -= w;
            } else if (value(u) == ((tl[q] >> 31) != 0)) {  // the one literal that is 0
              gain_[u] += w;
              break;
            }
          }
        }
      }
    }
  }

  static constexpr uint64_t kFlipBatch = 1000;

  const Model* dm_;
  Algo* algo_;
  const std::vector<uint32_t>* var_order_;
  std::vector<uint64_t> bits_;
  energy_t energy_;
  std::vector<energy_t> gain_;
  std::vector<uint16_t> true_count_;
  uint64_t flip_count_ = 0;
  // This thread's view of the best energy, as in the fixed-width state.
  energy_t best_seen_;
};

}  // namespace vexo::exhaustive
