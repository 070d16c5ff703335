// NarrowedModel: a fixed-width copy of an unbounded model for a cppint
// plug-in build. S = |constant| + sum |coefficient| bounds every energy, every
// accumulator and, doubled, every flip gain; when S < 2^(bits-2) the search
// can run in the W-bit integer with identical results. Only the coefficient
// tables are converted; the literal tables stay the caller's.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"

namespace vexo {

template <class W>
class NarrowedModel {
 public:
  // |constant| + sum of |c| over all tables; -1 when a table is missing, the
  // degree count is out of range or a degree has more literals than 32-bit
  // offsets index (the unbounded model's own checks then report it before
  // anything reads past the caller's lists).
  static energy_t magnitude_bound(uint32_t degree_count, const energy_t* constant, const uint32_t* term_counts,
                                  const energy_t* const* coeffs) {
    if (constant == nullptr || degree_count > kMaxTermDegree ||
        (degree_count > 0 && (term_counts == nullptr || coeffs == nullptr)))
      return -1;
    energy_t bound = abs(*constant);
    for (uint32_t d = 0; d < degree_count; ++d) {
      if (term_counts[d] == 0) continue;
      if (coeffs[d] == nullptr || uint64_t{d + 1} * term_counts[d] > UINT32_MAX) return -1;
      for (uint32_t k = 0; k < term_counts[d]; ++k) bound += abs(coeffs[d][k]);
    }
    return bound;
  }

  static bool fits(const energy_t& bound) {
    return bound >= 0 && bound < (energy_t(1) << (IntTraits<W>::kBits - 2));
  }

  // The narrowed model, or null when the bound does not fit W. Table errors
  // are raised by the model's own checks, as for the unbounded model.
  static std::unique_ptr<NarrowedModel> try_build(uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                                                  const uint32_t* term_counts, const uint32_t* const* literals,
                                                  const energy_t* const* coeffs, std::string_view solver) {
    if (!fits(magnitude_bound(degree_count, constant, term_counts, coeffs))) return nullptr;
    return std::unique_ptr<NarrowedModel>(
        new NarrowedModel(var_count, degree_count, *constant, term_counts, literals, coeffs, solver));
  }

  const DeltaModel<W, W>& model() const { return *model_; }

  // Exact for |v| < 2^(bits-2), which the bound guarantees.
  static W narrow(const energy_t& v) {
    const bool negative = v.sign() < 0;
    energy_t mag = abs(v);
    U u = 0;
    for (int shift = 0; shift < IntTraits<W>::kBits; shift += 64) {
      u |= static_cast<U>(static_cast<uint64_t>(mag & energy_t(~uint64_t{0}))) << shift;
      mag >>= 64;
    }
    return static_cast<W>(negative ? U(0) - u : u);
  }

  // The exact value of any W.
  static energy_t widen(W v) {
    const U mag = v < 0 ? U(0) - static_cast<U>(v) : static_cast<U>(v);
    energy_t out = 0;
    for (int shift = IntTraits<W>::kBits - 64; shift >= 0; shift -= 64) {
      out <<= 64;
      out |= energy_t(static_cast<uint64_t>(mag >> shift));
    }
    return v < 0 ? energy_t(-out) : out;
  }

 private:
  using U = decltype(IntTraits<W>::unsigned_of(W(0)));

  NarrowedModel(uint32_t var_count, uint32_t degree_count, const energy_t& constant, const uint32_t* term_counts,
                const uint32_t* const* literals, const energy_t* const* coeffs, std::string_view solver)
      : constant_(narrow(constant)), coeff_store_(degree_count), coeff_ptrs_(degree_count, nullptr) {
    for (uint32_t d = 0; d < degree_count; ++d) {
      coeff_store_[d].reserve(term_counts[d]);
      for (uint32_t k = 0; k < term_counts[d]; ++k) coeff_store_[d].push_back(narrow(coeffs[d][k]));
      coeff_ptrs_[d] = term_counts[d] ? coeff_store_[d].data() : nullptr;
    }
    model_ = std::make_unique<DeltaModel<W, W>>(var_count, degree_count, &constant_, term_counts, literals,
                                                degree_count ? coeff_ptrs_.data() : nullptr, solver);
  }

  W constant_;
  std::vector<std::vector<W>> coeff_store_;
  std::vector<const W*> coeff_ptrs_;
  std::unique_ptr<DeltaModel<W, W>> model_;
};

}  // namespace vexo
