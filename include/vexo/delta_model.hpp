// vexo::DeltaModel: the flat model form every solver plug-in searches. From
// the core's per-degree tables it builds the corner energies, per-variable
// linear coefficients, a compressed-row degree-2 adjacency and, per table of
// degree 3 or more, occurrence lists grouped by literal code (2v plain,
// 2v+1 negated), so a flip reaches only the terms of its variable. The
// caller's tables are borrowed, checked in one linear pass, never copied.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/int_traits.hpp"
#include "vexo/throw_message_impl.hpp"

namespace vexo {

inline constexpr uint32_t kNegatedBit = 0x80000000u;
inline constexpr uint32_t kVarMask = 0x7FFFFFFFu;
// Positions and negated counts are 16-bit, so no term may be longer.
inline constexpr uint32_t kMaxTermDegree = 0xFFFF;

template <class C, class E>
class DeltaModel {
 public:
  using CT = IntTraits<C>;
  using ET = IntTraits<E>;

  // `solver` names the plug-in in the messages of rejected tables.
  DeltaModel(uint32_t var_count, uint32_t degree_count, const E* constant, const uint32_t* term_counts,
             const uint32_t* const* literals, const C* const* coeffs, std::string_view solver = "DeltaModel")
      : var_count_(var_count), degree_count_(degree_count) {
    validate(constant, term_counts, literals, coeffs, solver);
    constant_ = *constant;
    term_counts_ = term_counts;
    literals_ = literals;
    coeffs_ = coeffs;
    hi_table_count_ = degree_count >= 2 ? degree_count - 2 : 0;
    build_corner_energies();
    build_coeff1();
    build_term2();
    build_hi();
    build_coeff_sum();
  }

  DeltaModel(const DeltaModel&) = delete;
  DeltaModel& operator=(const DeltaModel&) = delete;
  ~DeltaModel() = default;

  // Number of terms in the model's degree-(d+1) table; 0 past D.
  uint32_t term_count(uint32_t d) const { return d < degree_count_ ? term_counts_[d] : 0; }

  void build_term2() {
    const uint32_t n = var_count_;
    term2_offset_.assign(size_t{n} + 1, 0);
    const uint32_t count = term_count(1);
    if (count == 0) return;
    const uint32_t* lits = literals_[1];
    const C* cs = coeffs_[1];
    for (uint32_t k = 0; k < count; ++k) {
      ++term2_offset_[(lits[2 * k] & kVarMask) + 1];
      ++term2_offset_[(lits[2 * k + 1] & kVarMask) + 1];
    }
    for (uint32_t v = 1; v <= n; ++v) term2_offset_[v] += term2_offset_[v - 1];
    term2_other_.resize(term2_offset_[n]);
    term2_coeff_.resize(term2_offset_[n]);
    std::vector<uint32_t> cursor(term2_offset_.begin(), term2_offset_.end() - 1);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t la = lits[2 * k];
      const uint32_t lb = lits[2 * k + 1];
      const uint32_t a = cursor[la & kVarMask]++;
      term2_other_[a] = lb;
      term2_coeff_[a] = (la & kNegatedBit) ? CT::neg(cs[k]) : cs[k];
      const uint32_t b = cursor[lb & kVarMask]++;
      term2_other_[b] = la;
      term2_coeff_[b] = (lb & kNegatedBit) ? CT::neg(cs[k]) : cs[k];
    }
  }

  void build_hi() {
    if (hi_table_count_ == 0) return;
    const uint32_t n = var_count_;
    const size_t codes = 2 * size_t{n};
    size_t occurrences = 0;
    size_t terms = 0;
    for (uint32_t t = 0; t < hi_table_count_; ++t) {
      occurrences += size_t{t + 3} * term_counts_[t + 2];
      terms += term_counts_[t + 2];
    }
    hi_offset_.assign(hi_table_count_ * (codes + 1), 0);
    hi_position_.resize(occurrences);
    hi_term_.resize(occurrences);
    hi_negated_count_.resize(terms);
    hi_offset_of_.resize(hi_table_count_);
    hi_position_of_.resize(hi_table_count_);
    hi_term_of_.resize(hi_table_count_);
    hi_negated_count_of_.resize(hi_table_count_);
    std::vector<uint32_t> cursor(codes);
    size_t f = 0;
    size_t g = 0;
    for (uint32_t t = 0; t < hi_table_count_; ++t) {
      const uint32_t m = t + 3;
      const uint32_t count = term_counts_[t + 2];
      const uint32_t* lits = count ? literals_[t + 2] : nullptr;
      uint32_t* offset = hi_offset_.data() + t * (codes + 1);
      const size_t total = size_t{m} * count;
      for (size_t i = 0; i < total; ++i) ++offset[code_of(lits[i]) + 1];
      for (size_t c = 1; c <= codes; ++c) offset[c] += offset[c - 1];
      hi_offset_of_[t] = offset;
      hi_position_of_[t] = hi_position_.data() + f;
      hi_term_of_[t] = hi_term_.data() + f;
      hi_negated_count_of_[t] = hi_negated_count_.data() + g;
      uint16_t* negated = hi_negated_count_.data() + g;
      uint16_t* position = hi_position_.data() + f;
      uint32_t* term = hi_term_.data() + f;
      std::copy(offset, offset + codes, cursor.begin());
      for (uint32_t k = 0; k < count; ++k) {
        uint16_t neg = 0;
        for (uint32_t j = 0; j < m; ++j) {
          const uint32_t lit = lits[size_t{m} * k + j];
          neg += (lit & kNegatedBit) ? 1 : 0;
          const uint32_t slot = cursor[code_of(lit)]++;
          position[slot] = static_cast<uint16_t>(j);
          term[slot] = k;
        }
        negated[k] = neg;
      }
      f += offset[codes];
      g += count;
    }
  }

  void build_coeff_sum() {
    const uint32_t n = var_count_;
    coeff_sum_.assign(n, E(0));
    for (uint32_t v = 0; v < n; ++v) {
      E sum = ET::neg(ET::from(coeff1_[v]));
      for (uint32_t i = term2_offset_[v]; i < term2_offset_[v + 1]; ++i) {
        if (!(term2_other_[i] & kNegatedBit)) ET::sub_from(sum, ET::from(term2_coeff_[i]));
      }
      for (uint32_t t = 0; t < hi_table_count_; ++t) {
        const uint32_t* offset = hi_offset_of_[t];
        const C* cs = coeffs_[t + 2];
        // The term reaches the all-ones energy only when every other literal
        // is plain, i.e. its negated count is 0 (plain v) or 1 (negated v).
        for (uint32_t i = offset[2 * v]; i < offset[2 * v + 1]; ++i) {
          const uint32_t k = hi_term_of_[t][i];
          if (hi_negated_count_of_[t][k] == 0) ET::sub_from(sum, ET::from(cs[k]));
        }
        for (uint32_t i = offset[2 * v + 1]; i < offset[2 * v + 2]; ++i) {
          const uint32_t k = hi_term_of_[t][i];
          if (hi_negated_count_of_[t][k] == 1) ET::add_to(sum, ET::from(cs[k]));
        }
      }
      coeff_sum_[v] = std::move(sum);
    }
  }

  uint32_t var_count_ = 0;
  uint32_t degree_count_ = 0;
  E constant_{};
  E energy_all_zero_{};
  E energy_all_one_{};
  std::vector<C> coeff1_;
  std::vector<uint32_t> term2_offset_;
  std::vector<uint32_t> term2_other_;
  std::vector<C> term2_coeff_;
  uint32_t hi_table_count_ = 0;
  std::vector<uint32_t> hi_offset_;
  std::vector<uint16_t> hi_position_;
  std::vector<uint32_t> hi_term_;
  std::vector<uint16_t> hi_negated_count_;
  std::vector<const uint32_t*> hi_offset_of_;
  std::vector<const uint16_t*> hi_position_of_;
  std::vector<const uint32_t*> hi_term_of_;
  std::vector<const uint16_t*> hi_negated_count_of_;
  const uint32_t* term_counts_ = nullptr;
  const uint32_t* const* literals_ = nullptr;
  const C* const* coeffs_ = nullptr;
  std::vector<E> coeff_sum_;

 private:
  static uint32_t code_of(uint32_t lit) { return 2 * (lit & kVarMask) + (lit >> 31); }

  [[noreturn]] static void reject(std::string_view solver, const std::string& what) {
    throw std::invalid_argument(throw_message_impl(solver, ": invalid model table: ", what));
  }
  static std::string term_name(uint32_t degree, uint32_t k) {
    return "term " + std::to_string(k) + " of degree " + std::to_string(degree);
  }

  // One pass over every literal: indices below n, no variable twice in a
  // term, tables present where a count is non-zero, sizes that the 32-bit
  // offsets and 16-bit positions can index, C-typed values that C can hold
  // (the per-variable linear sums and the negated degree-2 entries), and
  // in a fixed-width E an energy range that E holds.
  void validate(const E* constant, const uint32_t* term_counts, const uint32_t* const* literals,
                const C* const* coeffs, std::string_view solver) const {
    const uint32_t n = var_count_;
    const uint32_t D = degree_count_;
    if (constant == nullptr) reject(solver, "the constant is null");
    if (D == 0) return;
    if (D > kMaxTermDegree) {
      reject(solver, "degree count " + std::to_string(D) + " exceeds " + std::to_string(kMaxTermDegree));
    }
    if (term_counts == nullptr || literals == nullptr || coeffs == nullptr) {
      reject(solver, "the term-count, literal or coefficient table list is null");
    }
    std::vector<uint64_t> seen(n, 0);  // term serial + 1 of the variable's last occurrence
    std::vector<C> linear(n, C(0));
    uint64_t serial = 0;
    for (uint32_t d = 0; d < D; ++d) {
      const uint32_t degree = d + 1;
      const uint32_t count = term_counts[d];
      if (count == 0) continue;
      if (literals[d] == nullptr || coeffs[d] == nullptr) {
        reject(solver, "degree " + std::to_string(degree) + " has " + std::to_string(count) +
                           " terms but a null literal or coefficient table");
      }
      if (uint64_t{degree} * count > UINT32_MAX) {
        reject(solver, "degree " + std::to_string(degree) + " has too many literals for 32-bit offsets");
      }
      const uint32_t* lits = literals[d];
      const C* cs = coeffs[d];
      for (uint32_t k = 0; k < count; ++k) {
        ++serial;
        for (uint32_t j = 0; j < degree; ++j) {
          const uint32_t lit = lits[size_t{degree} * k + j];
          const uint32_t v = lit & kVarMask;
          if (v >= n) {
            reject(solver, term_name(degree, k) + ": variable index " + std::to_string(v) +
                               " is not below the variable count " + std::to_string(n));
          }
          if (seen[v] == serial) {
            reject(solver, term_name(degree, k) + ": variable " + std::to_string(v) + " occurs twice");
          }
          seen[v] = serial;
          if (degree == 1) {
            const bool bad = (lit & kNegatedBit) ? CT::sub_overflows(linear[v], cs[k], &linear[v])
                                                 : CT::add_overflows(linear[v], cs[k], &linear[v]);
            if (bad) {
              reject(solver, term_name(degree, k) + ": the linear coefficient sum of variable " +
                                 std::to_string(v) + " overflows the coefficient type");
            }
          } else if (degree == 2 && (lit & kNegatedBit) && CT::neg_overflows(cs[k])) {
            reject(solver, term_name(degree, k) + ": the negated coefficient " + CT::to_string(cs[k]) +
                               " overflows the coefficient type");
          }
        }
      }
    }
    if constexpr (ET::kBounded) validate_energy_range(*constant, term_counts, coeffs, solver);
  }

  // Every term is 0 or 1, so every energy lies in [constant + the negative
  // coefficients, constant + the positive ones]. The searches add in E
  // modulo 2^bits, which is exact only while that range fits E; each bound
  // moves one way from the constant, so the first step that leaves E
  // decides.
  void validate_energy_range(const E& constant, const uint32_t* term_counts, const C* const* coeffs,
                             std::string_view solver) const {
    E low = constant;
    E high = constant;
    for (uint32_t d = 0; d < degree_count_; ++d) {
      const C* cs = coeffs[d];
      for (uint32_t k = 0; k < term_counts[d]; ++k) {
        const E c = ET::from(cs[k]);
        const bool negative = c < E(0);
        E& bound = negative ? low : high;
        if (ET::add_overflows(bound, c, &bound)) {
          reject(solver, std::string("the energy range's ") + (negative ? "lower" : "upper") +
                             " bound, the constant plus the " + (negative ? "negative" : "positive") +
                             " coefficients, overflows the energy type (" + std::to_string(ET::kBits) +
                             "-bit energies)");
        }
      }
    }
  }

  void build_corner_energies() {
    energy_all_zero_ = constant_;
    energy_all_one_ = constant_;
    for (uint32_t d = 0; d < degree_count_; ++d) {
      const uint32_t m = d + 1;
      const uint32_t count = term_counts_[d];
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t negated = 0;
        for (uint32_t j = 0; j < m; ++j) negated += literals_[d][size_t{m} * k + j] >> 31;
        if (negated == m) ET::add_to(energy_all_zero_, ET::from(coeffs_[d][k]));
        if (negated == 0) ET::add_to(energy_all_one_, ET::from(coeffs_[d][k]));
      }
    }
  }

  void build_coeff1() {
    coeff1_.assign(var_count_, C(0));
    const uint32_t count = term_count(0);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t lit = literals_[0][k];
      C& slot = coeff1_[lit & kVarMask];
      slot = (lit & kNegatedBit) ? CT::sub(slot, coeffs_[0][k]) : CT::add(slot, coeffs_[0][k]);
    }
  }
};

}  // namespace vexo
