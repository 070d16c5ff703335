// QuadraticRows: the degree-2 rows of a model without terms of degree 3 or
// more, in the form the signed-gain flip of SolDelta reads. In such a model
// flipping v from x_v to 1 - x_v changes u's gain by
// d * J(v,u) * (1 - 2 x_u), with d = +1 when v rises and J(v,u) the sum of
// the pair's terms' coefficients, each times the signs of its two literals.
// So the gains times (1 - 2 x_u) move by exactly +J(v,u) or -J(v,u) on every
// flip, whatever the assignment. A row that is full enough is kept dense
// (n entries padded to whole blocks, once per direction) and added with
// whole-vector adds; the others are kept as (variable, J) pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/int_traits.hpp"

namespace vexo::exhaustive {

// Which rows are kept dense: by the cost rule, every row, or none.
enum class DenseRows { kAuto, kAll, kNone };

template <class C, class E>
class QuadraticRows {
 public:
  using Model = DeltaModel<C, E>;
  using U = decltype(IntTraits<E>::unsigned_of(E{}));

  // One block of a dense row is a cache line; its length is a compile-time
  // constant, so the adds of a block become whole vector instructions.
  static constexpr uint32_t kBlock = 64 / sizeof(U);
  // Dense rows of all variables together stay below this many bytes. They
  // are shared by every search thread; each thread keeps only its n gains.
  static constexpr size_t kDenseBytes = size_t{4} << 20;
  static constexpr uint32_t kCompressed = ~uint32_t{0};

  // The rows of a model, or null when it has terms of degree 3 or more
  // (those models keep the general flip).
  static std::unique_ptr<const QuadraticRows> for_model(const Model& dm, DenseRows rule = DenseRows::kAuto) {
    if (dm.hi_table_count_ != 0) return nullptr;
    return std::make_unique<const QuadraticRows>(dm, rule);
  }

  QuadraticRows(const Model& dm, DenseRows rule)
      : var_count_(dm.var_count_), stride_((dm.var_count_ + kBlock - 1) / kBlock * kBlock),
        dense_at_(dm.var_count_, kCompressed), compressed_offset_(dm.var_count_ + 1, 0) {
    const uint32_t n = var_count_;
    if (rule == DenseRows::kAuto && 2 * size_t{n} * stride_ * sizeof(U) > kDenseBytes) rule = DenseRows::kNone;
    std::vector<U> row(n, U(0));
    std::vector<uint32_t> partners;
    std::vector<uint32_t> partner_of(n, kCompressed);
    for (uint32_t v = 0; v < n; ++v) {
      partners.clear();
      for (uint32_t i = dm.term2_offset_[v]; i < dm.term2_offset_[v + 1]; ++i) {
        const uint32_t other = dm.term2_other_[i];
        const uint32_t u = other & kVarMask;
        // The stored coefficient already carries v's own literal sign.
        const U c = IntTraits<E>::unsigned_of(IntTraits<E>::from(dm.term2_coeff_[i]));
        if (partner_of[u] != v) {
          partner_of[u] = v;
          partners.push_back(u);
        }
        row[u] += (other & kNegatedBit) ? U(0) - c : c;
      }
      size_t nonzero = 0;
      for (uint32_t u : partners) nonzero += row[u] != U(0);
      if (rule == DenseRows::kAll || (rule == DenseRows::kAuto && pays_dense(nonzero))) {
        dense_at_[v] = static_cast<uint32_t>(dense_.size() / stride_);
        dense_.resize(dense_.size() + 2 * size_t{stride_}, U(0));
        U* rise = dense_.data() + size_t{dense_at_[v]} * stride_;
        for (uint32_t u : partners) {
          rise[u] = row[u];
          rise[stride_ + u] = U(0) - row[u];
        }
      } else {
        for (uint32_t u : partners) {
          if (row[u] == U(0)) continue;
          compressed_var_.push_back(u);
          compressed_coeff_.push_back(row[u]);
        }
      }
      compressed_offset_[v + 1] = static_cast<uint32_t>(compressed_var_.size());
      for (uint32_t u : partners) row[u] = U(0);
    }
  }

  QuadraticRows(const QuadraticRows&) = delete;
  QuadraticRows& operator=(const QuadraticRows&) = delete;

  uint32_t var_count() const { return var_count_; }
  // Length of a dense row and of the gain vector it is added to: n rounded
  // up to whole blocks (the padding entries stay 0).
  uint32_t stride() const { return stride_; }
  bool is_dense(uint32_t v) const { return dense_at_[v] != kCompressed; }

  // v's dense row for a flip that raises v (J) or lowers it (-J).
  const U* dense_row(uint32_t v, bool lowers) const {
    return dense_.data() + (size_t{dense_at_[v]} + (lowers ? 1 : 0)) * stride_;
  }

  // The flat arrays, as the flip reads them. Per variable, dense_at() is
  // kCompressed or the index r of its pair of dense rows, which stand at
  // dense() + r * stride() (raising) and the next stride() entries
  // (lowering). A compressed row is entries compressed_offset()[v] up to
  // compressed_offset()[v + 1] - 1 of the variable and coefficient arrays.
  const uint32_t* dense_at() const { return dense_at_.data(); }
  const U* dense() const { return dense_.data(); }
  const uint32_t* compressed_offset() const { return compressed_offset_.data(); }
  const uint32_t* compressed_var() const { return compressed_var_.data(); }
  const U* compressed_coeff() const { return compressed_coeff_.data(); }

 private:
  // A compressed entry costs an index load and a scattered add, several
  // times a dense entry's share of a vector add; wide integers have no
  // vector add, so there the two are closer.
  bool pays_dense(size_t nonzero) const {
    const size_t ratio = sizeof(U) > 8 ? 2 : 4;
    return nonzero * ratio >= stride_;
  }

  uint32_t var_count_;
  uint32_t stride_;
  // Per variable, the index of its pair of dense rows, or kCompressed.
  std::vector<uint32_t> dense_at_;
  std::vector<U> dense_;
  std::vector<uint32_t> compressed_offset_;
  std::vector<uint32_t> compressed_var_;
  std::vector<U> compressed_coeff_;
};

}  // namespace vexo::exhaustive
