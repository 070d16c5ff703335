// vexo::all_zero_gain: the energy change of flipping variable v from the
// all-zero assignment, read from a DeltaModel. At all-zero exactly the
// negated literals are 1, so v's linear coefficient counts, a quadratic
// term counts when its other literal is negated, and a term of degree m
// counts when v completes it (plain v, m - 1 negated others) or leaves it
// (negated v in an all-negated term).
#pragma once

#include <cstdint>

#include "vexo/delta_model.hpp"

namespace vexo {

template <class C, class E>
E all_zero_gain(const DeltaModel<C, E>& model, uint32_t v) {
  using ET = IntTraits<E>;
  E g = ET::from(model.coeff1_[v]);
  for (uint32_t i = model.term2_offset_[v]; i < model.term2_offset_[v + 1]; ++i) {
    if (model.term2_other_[i] & kNegatedBit) ET::add_to(g, ET::from(model.term2_coeff_[i]));
  }
  for (uint32_t t = 0; t < model.hi_table_count_; ++t) {
    const uint32_t degree = t + 3;
    const uint32_t* offset = model.hi_offset_of_[t];
    const uint32_t* term = model.hi_term_of_[t];
    const uint16_t* negated = model.hi_negated_count_of_[t];
    const C* cs = model.coeffs_[t + 2];
    for (uint32_t i = offset[2 * v]; i < offset[2 * v + 1]; ++i) {
      if (negated[term[i]] == degree - 1) ET::add_to(g, ET::from(cs[term[i]]));
    }
    for (uint32_t i = offset[2 * v + 1]; i < offset[2 * v + 2]; ++i) {
      if (negated[term[i]] == degree) ET::sub_from(g, ET::from(cs[term[i]]));
    }
  }
  return g;
}

}  // namespace vexo
