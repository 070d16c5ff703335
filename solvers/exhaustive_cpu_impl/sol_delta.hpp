// SolDelta: one running enumeration of the exhaustive search. It holds an
// assignment with its energy and every variable's flip gain; a flip adds the
// gain and updates the gains of the variables sharing a term with the
// flipped one, so walking the binary reflected Gray code over the variable
// order (step i flips position ctz(i)) costs one row per assignment.
// A model without terms of degree 3 or more, given QuadraticRows, keeps
// each gain times (1 - 2 x_u) instead: a flip then adds one fixed row to
// those, dense rows with whole-vector adds. Other models walk the rows
// entry by entry, collecting higher-degree changes through a touched list.
// Arithmetic wraps in E, so results are exact whenever every assignment's
// energy fits E, even when intermediate gains do not.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "solvers/exhaustive_cpu_impl/gray_walk.hpp"
#include "solvers/exhaustive_cpu_impl/quadratic_rows.hpp"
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
  using Rows = QuadraticRows<C, E>;

  // The all-zero assignment of the model, with its gains. The search's
  // QuadraticRows, when it has them, choose the signed-gain flip.
  SolDelta(const Model& dm, Algo& algo, const std::vector<uint32_t>& order)
      : dm_(&dm), algo_(&algo), var_order_(&order), rows_(algo.quadratic_rows_),
        bits_((size_t{dm.var_count_} + 63) / 64, 0), energy_(dm.energy_all_zero_), best_seen_(algo.best_energy_) {
    const uint32_t n = dm.var_count_;
    if (rows_ != nullptr) {
      // At all-zero every factor 1 - 2 x_u is 1.
      signed_gain_.assign(rows_->stride(), U(0));
      for (uint32_t v = 0; v < n; ++v) signed_gain_[v] = ET::unsigned_of(all_zero_gain(dm, v));
      return;
    }
    value_mask_.assign(n, U(0));
    gain_.resize(n);
    for (uint32_t v = 0; v < n; ++v) gain_[v] = all_zero_gain(dm, v);
    pending_.assign(n, E(0));
    true_count_ = dm.hi_negated_count_;
    touched_.resize(touch_bound(dm));
  }

  uint32_t var_count() const { return dm_->var_count_; }
  bool value(uint32_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }

  // The energy change if v were flipped now.
  E gain(uint32_t v) const {
    if (rows_ == nullptr) return gain_[v];
    const U m = value(v) ? ~U(0) : U(0);
    return static_cast<E>((signed_gain_[v] ^ m) - m);
  }

  // Flips the variable at position p of the order.
  void flip(uint32_t p) {
    if (rows_ != nullptr)
      flip_signed(p);
    else if (dm_->hi_table_count_ == 0)
      flip_impl<kDirect>(p);
    else
      flip_impl<kCollected>(p);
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
    if (rows_ != nullptr)
      enumerate_impl<kSigned>(k);
    else if (dm_->hi_table_count_ == 0)
      enumerate_impl<kDirect>(k);
    else
      enumerate_impl<kCollected>(k);
  }

  const Model* dm_;
  Algo* algo_;
  const std::vector<uint32_t>* var_order_;
  // The model's rows for the signed-gain flip, or null for the row walk.
  const Rows* rows_;
  std::vector<uint64_t> bits_;
  E energy_;
  // Signed-gain flip: per variable, its gain times (1 - 2 x_v), modulo
  // 2^bits; padded with zeros to the rows' stride.
  std::vector<U> signed_gain_;
  // Row walk: per variable, its value as a mask (all ones for 1), so the
  // flip reads the other literals' values without shifting words; and the
  // gains themselves.
  std::vector<U> value_mask_;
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

  // The three flips: signed gains over QuadraticRows, the row walk adding
  // straight to the gains (no terms of degree 3 or more), and the row walk
  // collecting changes through the touched list.
  enum Path { kSigned, kDirect, kCollected };

  template <Path kPath>
  void enumerate_impl(int64_t k) {
    const std::atomic<bool>& stop = algo_->stop_;
    // The signed-gain flip reads its arrays from locals, loaded once.
    const SignedWalk walk = kPath == kSigned ? signed_walk() : SignedWalk{};
    gray_walk(static_cast<uint64_t>(k), [&](uint64_t step) {
      if (stop.load(std::memory_order_relaxed)) return false;
      const auto p = static_cast<uint32_t>(step);
      if constexpr (kPath == kSigned) {
        energy_ = static_cast<E>(ET::unsigned_of(energy_) + walk.flip(p));
        count_flip();
      } else {
        flip_impl<kPath>(p);
      }
      report();
      return true;
    });
  }

  // The arrays of a signed-gain flip: the order, the words, the gains and
  // the rows.
  struct SignedWalk {
    const uint32_t* order;
    uint64_t* bits;
    U* gains;
    const uint32_t* dense_at;
    const U* dense;
    uint32_t stride;
    const uint32_t* compressed_offset;
    const uint32_t* compressed_var;
    const U* compressed_coeff;

    // Flips position p and returns the energy change.
    U flip(uint32_t p) const {
      const uint32_t v = order[p];
      uint64_t& word = bits[v >> 6];
      const uint64_t bit = uint64_t{1} << (v & 63);
      const bool lowers = (word & bit) != 0;
      word ^= bit;
      // m negates where v falls: its gain is -gains[v], and every other
      // signed gain moves by -J(v,u).
      const U m = lowers ? ~U(0) : U(0);
      const U change = (gains[v] ^ m) - m;
      if (dense_at[v] != Rows::kCompressed) {
        add_row(gains, dense + (size_t{dense_at[v]} + (lowers ? 1 : 0)) * stride, stride);
      } else {
        for (uint32_t i = compressed_offset[v]; i < compressed_offset[v + 1]; ++i) {
          gains[compressed_var[i]] += (compressed_coeff[i] ^ m) - m;
        }
      }
      return change;
    }
  };

  SignedWalk signed_walk() {
    const Rows& rows = *rows_;
    SignedWalk walk{};
    walk.order = var_order_->data();
    walk.bits = bits_.data();
    walk.gains = signed_gain_.data();
    walk.dense_at = rows.dense_at();
    walk.dense = rows.dense();
    walk.stride = rows.stride();
    walk.compressed_offset = rows.compressed_offset();
    walk.compressed_var = rows.compressed_var();
    walk.compressed_coeff = rows.compressed_coeff();
    return walk;
  }

  // Adds a dense row to the signed gains block by block; the fixed block
  // length lets the compiler turn each block into vector adds, unrolled so
  // that a block costs its loads, adds and stores alone.
  static void add_row(U* __restrict gains, const U* __restrict row, uint32_t stride) {
    for (uint32_t b = 0; b < stride; b += Rows::kBlock, gains += Rows::kBlock, row += Rows::kBlock) {
#pragma GCC unroll 16
      for (uint32_t j = 0; j < Rows::kBlock; ++j) gains[j] += row[j];
    }
  }

  void flip_signed(uint32_t p) {
    energy_ = static_cast<E>(ET::unsigned_of(energy_) + signed_walk().flip(p));
    count_flip();
  }

  void count_flip() {
    if (++flip_count_ == kFlipBatch) {
      algo_->add_flips(kFlipBatch);
      flip_count_ = 0;
    }
  }

  void touch(uint32_t u) {
    if (pending_[u] == E(0)) touched_[touched_count_++] = u;
  }

  template <Path kPath>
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
    if constexpr (kPath == kDirect) {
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
    count_flip();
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
