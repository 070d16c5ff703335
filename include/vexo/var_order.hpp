// vexo::make_var_order: the fixed variable order of the exhaustive search,
// shared by the CPU enumeration and the device copy so that a chunk index
// fixes the same variables on both. Variables sort by ascending load (each
// term of degree d >= 2 holding the variable adds d - 1), ties by index, so
// the least connected variables flip most often.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vexo/delta_model.hpp"

namespace vexo {

template <class C, class E>
std::vector<uint32_t> make_var_order(const DeltaModel<C, E>& dm) {
  const uint32_t n = dm.var_count_;
  std::vector<std::pair<uint64_t, uint32_t>> keyed(n);
  for (uint32_t v = 0; v < n; ++v) {
    uint64_t load = dm.term2_offset_[v + 1] - dm.term2_offset_[v];
    for (uint32_t t = 0; t < dm.hi_table_count_; ++t) {
      const uint32_t* offset = dm.hi_offset_of_[t];
      load += uint64_t{t + 2} * (offset[2 * v + 2] - offset[2 * v]);
    }
    keyed[v] = {load, v};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace vexo
