// The variable order that the CPU and GPU enumerations share: variables
// sorted by ascending load, ties by index. A variable's load is the sum, over
// the terms of degree d >= 2 that contain it, of d - 1, so the least
// connected variables sit at the positions that flip most often and the most
// connected ones at the chunk positions. Both enumerations must build the
// same permutation, because a chunk index names the same fixed variables on
// either side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "vexo/delta_model.hpp"

namespace vexo {

// Load of every variable from the model's degree-2 rows and the occurrence
// offsets of its higher-degree tables (table t holds degree t + 3 terms, so
// each occurrence there adds t + 2).
template <class C, class E>
std::vector<uint64_t> var_loads(const DeltaModel<C, E>& model) {
  const uint32_t n = model.var_count_;
  std::vector<uint64_t> load(n, 0);
  for (uint32_t v = 0; v < n; ++v) {
    load[v] = uint64_t{model.term2_offset_[v + 1]} - model.term2_offset_[v];
    for (uint32_t t = 0; t < model.hi_table_count_; ++t) {
      const uint32_t* offset = model.hi_offset_of_[t];
      load[v] += uint64_t{t + 2} * (offset[2 * v + 2] - offset[2 * v]);
    }
  }
  return load;
}

// Position -> variable. The index breaks every tie, so the order is unique.
template <class C, class E>
std::vector<uint32_t> make_var_order(const DeltaModel<C, E>& model) {
  const std::vector<uint64_t> load = var_loads(model);
  std::vector<std::pair<uint64_t, uint32_t>> keyed(load.size());
  for (uint32_t v = 0; v < load.size(); ++v) keyed[v] = {load[v], v};
  std::sort(keyed.begin(), keyed.end());
  std::vector<uint32_t> order(keyed.size());
  for (size_t p = 0; p < keyed.size(); ++p) order[p] = keyed[p].second;
  return order;
}

}  // namespace vexo
