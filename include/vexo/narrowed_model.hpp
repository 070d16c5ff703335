// NarrowedModel: a fixed-width copy of an unbounded model for a cppint
// plug-in build, coefficients in C and the constant and energies in E.
// S = |constant| + sum |coefficient| bounds every energy, every accumulator
// and, doubled, every flip gain; when every coefficient fits C and 2S fits E
// (S < 2^(bits-2)) a search can run in the narrow engine with identical
// results (NarrowingChoice lets each plug-in say what its engines need).
// Only the coefficient tables are converted; the literal tables stay the
// caller's.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"
#include "vexo/int_traits.hpp"

namespace vexo {

// Exact for every value of |v| < 2^(bits-1) of T.
template <class T>
T narrow_integer(const energy_t& v) {
  using U = decltype(IntTraits<T>::unsigned_of(T(0)));
  const bool negative = v.sign() < 0;
  energy_t mag = abs(v);
  U u = 0;
  for (int shift = 0; shift < IntTraits<T>::kBits; shift += 64) {
    u |= static_cast<U>(static_cast<uint64_t>(mag & energy_t(~uint64_t{0}))) << shift;
    mag >>= 64;
  }
  return static_cast<T>(negative ? U(0) - u : u);
}

// The exact value of any T.
template <class T>
energy_t widen_integer(T v) {
  using U = decltype(IntTraits<T>::unsigned_of(T(0)));
  const U mag = v < 0 ? U(0) - static_cast<U>(v) : static_cast<U>(v);
  energy_t out = 0;
  for (int shift = IntTraits<T>::kBits > 64 ? IntTraits<T>::kBits - 64 : 0; shift >= 0; shift -= 64) {
    out <<= 64;
    out |= energy_t(static_cast<uint64_t>(mag >> shift));
  }
  return v < 0 ? energy_t(-out) : out;
}

template <class C, class E = C>
class NarrowedModel {
 public:
  using Coeff = C;
  using Energy = E;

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

  // The default rule: 2S fits E. A coefficient is at most S, so it fits C
  // whenever C is as wide as E.
  static bool fits(const energy_t& bound) {
    return bound >= 0 && bound < (energy_t(1) << (IntTraits<E>::kBits - 2));
  }

  // The narrowed model, or null when the bound does not fit. Table errors
  // are raised by the model's own checks, as for the unbounded model.
  static std::unique_ptr<NarrowedModel> try_build(uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                                                  const uint32_t* term_counts, const uint32_t* const* literals,
                                                  const energy_t* const* coeffs, std::string_view solver) {
    static_assert(IntTraits<C>::kBits >= IntTraits<E>::kBits, "fits() checks no coefficient against C");
    if (!fits(magnitude_bound(degree_count, constant, term_counts, coeffs))) return nullptr;
    return build(var_count, degree_count, constant, term_counts, literals, coeffs, solver);
  }

  // The narrowed model without any check: the caller has made sure that
  // every coefficient fits C and the constant fits E.
  static std::unique_ptr<NarrowedModel> build(uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                                              const uint32_t* term_counts, const uint32_t* const* literals,
                                              const energy_t* const* coeffs, std::string_view solver) {
    return std::unique_ptr<NarrowedModel>(
        new NarrowedModel(var_count, degree_count, *constant, term_counts, literals, coeffs, solver));
  }

  const DeltaModel<C, E>& model() const { return *model_; }
  // The narrowed tables, laid out as a create entry takes them.
  const E* constant() const { return &constant_; }
  const C* const* coeffs() const { return coeff_ptrs_.empty() ? nullptr : coeff_ptrs_.data(); }

  static E narrow(const energy_t& v) { return narrow_integer<E>(v); }
  static energy_t widen(E v) { return widen_integer<E>(v); }

 private:
  NarrowedModel(uint32_t var_count, uint32_t degree_count, const energy_t& constant, const uint32_t* term_counts,
                const uint32_t* const* literals, const energy_t* const* coeffs, std::string_view solver)
      : constant_(narrow_integer<E>(constant)), coeff_store_(degree_count), coeff_ptrs_(degree_count, nullptr) {
    for (uint32_t d = 0; d < degree_count; ++d) {
      coeff_store_[d].reserve(term_counts[d]);
      for (uint32_t k = 0; k < term_counts[d]; ++k) coeff_store_[d].push_back(narrow_integer<C>(coeffs[d][k]));
      coeff_ptrs_[d] = term_counts[d] ? coeff_store_[d].data() : nullptr;
    }
    model_ = std::make_unique<DeltaModel<C, E>>(var_count, degree_count, &constant_, term_counts, literals,
                                                degree_count ? coeff_ptrs_.data() : nullptr, solver);
  }

  E constant_;
  std::vector<std::vector<C>> coeff_store_;
  std::vector<const C*> coeff_ptrs_;
  std::unique_ptr<DeltaModel<C, E>> model_;
};

}  // namespace vexo
