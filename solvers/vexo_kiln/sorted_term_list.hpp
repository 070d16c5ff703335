// SortedTermList: a reference to every literal of every model term of
// degree 2 and more, sorted by the coefficient with which that literal's
// variable enters its term (the term's coefficient, negated for a negated
// literal), most negative first. Target generation walks it to make the
// most rewarding terms true. The model's tables are read in place. Keys
// are compared without negating the most negative coefficient, which the
// coefficient type cannot hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "solvers/vexo_kiln/bit_array_view.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/int_traits.hpp"

namespace vexo::kiln {

struct TermRef {
  uint32_t group;
  uint64_t term;
  uint8_t position;
};

template <class C>
struct TermGroupView {
  uint32_t degree;
  uint64_t term_count;
  const uint32_t* lits;  // term_count * degree literals, bit 31 = negated
  const C* coefs;
};

template <class C>
class SortedTermList {
 public:
  SortedTermList() = default;

  // Degree tables 2 ... D of the model's per-degree tables.
  template <class E>
  explicit SortedTermList(const DeltaModel<C, E>& model) {
    for (uint32_t t = 1; t < model.degree_count_; ++t) {
      const uint32_t count = model.term_counts_[t];
      if (count == 0) continue;
      const uint32_t degree = t + 1;
      groups_.push_back(TermGroupView<C>{degree, count, model.literals_[t], model.coeffs_[t]});
      const uint32_t g = static_cast<uint32_t>(groups_.size() - 1);
      for (uint64_t j = 0; j < count; ++j) {
        for (uint32_t p = 0; p < degree; ++p) refs_.push_back(TermRef{g, j, static_cast<uint8_t>(p)});
      }
    }
    finalize_refs();
  }

  // Ascending key; equal keys in no particular order.
  void finalize_refs() {
    std::sort(refs_.begin(), refs_.end(), [this](const TermRef& a, const TermRef& b) { return key_less(a, b); });
  }

  // False exactly when the referenced variable is 1 and every other literal
  // of its term is true; the sign of the referenced literal itself is not
  // looked at.
  bool is_unsatisfied(const TermRef& ref, const BitArrayView& words) const {
    const TermGroupView<C>& g = groups_[ref.group];
    const uint32_t* lits = g.lits + ref.term * g.degree;
    if (!words.bit(lits[ref.position] & kVarMask)) return true;
    for (uint32_t p = 0; p < g.degree; ++p) {
      if (p == ref.position) continue;
      const bool value = words.bit(lits[p] & kVarMask) != ((lits[p] & kNegatedBit) != 0);
      if (!value) return true;
    }
    return false;
  }

  // Sets the referenced variable to 1 and every other literal of the term
  // true, unless that goes against a variable fixed earlier (fixed: -1
  // free, 0 or 1 fixed); then nothing changes.
  bool try_apply(const TermRef& ref, BitArrayView& words, std::vector<int8_t>& fixed) const {
    const TermGroupView<C>& g = groups_[ref.group];
    const uint32_t* lits = g.lits + ref.term * g.degree;
    const uint32_t v = lits[ref.position] & kVarMask;
    if (fixed[v] == 0) return false;
    for (uint32_t p = 0; p < g.degree; ++p) {
      if (p == ref.position) continue;
      const int8_t needed = (lits[p] & kNegatedBit) ? 0 : 1;
      const int8_t f = fixed[lits[p] & kVarMask];
      if (f != -1 && f != needed) return false;
    }
    words.set(v, true);
    fixed[v] = 1;
    for (uint32_t p = 0; p < g.degree; ++p) {
      if (p == ref.position) continue;
      const int8_t needed = (lits[p] & kNegatedBit) ? 0 : 1;
      words.set(lits[p] & kVarMask, needed == 1);
      fixed[lits[p] & kVarMask] = needed;
    }
    return true;
  }

  const std::vector<TermRef>& refs() const { return refs_; }
  const std::vector<TermGroupView<C>>& groups() const { return groups_; }

 private:
  struct Key {
    C coef;
    bool negated;  // the key is -coef
  };
  Key key_of(const TermRef& r) const {
    const TermGroupView<C>& g = groups_[r.group];
    return Key{g.coefs[r.term], (g.lits[r.term * g.degree + r.position] & kNegatedBit) != 0};
  }

  // key(a) < key(b); -kMin is larger than every value of C.
  bool key_less(const TermRef& ra, const TermRef& rb) const {
    const Key a = key_of(ra);
    const Key b = key_of(rb);
    constexpr C kMin = IntTraits<C>::kMin;
    if (!a.negated && !b.negated) return a.coef < b.coef;
    if (a.negated && b.negated) return b.coef < a.coef;
    if (a.negated) return a.coef != kMin && static_cast<C>(-a.coef) < b.coef;  // -a < b
    return b.coef == kMin || a.coef < static_cast<C>(-b.coef);                 // a < -b
  }

  std::vector<TermRef> refs_;
  std::vector<TermGroupView<C>> groups_;
};

}  // namespace vexo::kiln
