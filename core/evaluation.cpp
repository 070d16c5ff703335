// Evaluation of models and expressions. The mapping form splits the terms
// into the chunks of the parallel loop when there are several workers and
// at least 1000 terms; each chunk sums into its own slot, and the slots are
// added on the caller's thread, so the result does not depend on scheduling.
#include "core/evaluation.hpp"

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/model_impl.hpp"
#include "core/parallel.hpp"
#include "core/term_walk.hpp"
#include "core/var_set.hpp"
#include "vexo/abi_bigint.hpp"

namespace vexo {

namespace {

bool bit_of(const uint64_t* words, uint32_t index) { return ((words[index >> 6] >> (index & 63)) & 1) != 0; }

using Mapping = std::unordered_map<uint32_t, energy_t>;

// Value of one term under the mapping; throws for an unmapped variable.
energy_t mapped_term_value(const TermImpl& t, const Mapping& map) {
  energy_t value = t.coeff;
  walk_literals(t, [&](uint32_t lit) {
    auto it = map.find(lit & VarSet::kIdMask);
    if (it == map.end()) throw std::runtime_error("eval: variable not found in mapping");
    if ((lit & VarSet::kNegBit) != 0) {
      value *= 1 - it->second;
    } else {
      value *= it->second;
    }
    return true;
  });
  return value;
}

}  // namespace

energy_t model_energy(const ModelImpl& m, const uint64_t* words) {
  energy_t sum = m.constant;
  for (uint32_t d = 1; d <= m.max_degree; ++d) {
    const uint32_t count = m.term_counts[d - 1];
    const uint32_t* lits = m.literal_tables[d - 1].data();
    const energy_t* coeffs = m.coeff_tables[d - 1].data();
    for (uint32_t k = 0; k < count; ++k, lits += d) {
      uint32_t j = 0;
      for (; j < d; ++j) {
        const bool negated = (lits[j] & VarSet::kNegBit) != 0;
        if (bit_of(words, lits[j] & VarSet::kIdMask) == negated) break;
      }
      if (j == d) sum += coeffs[k];
    }
  }
  return sum;
}

energy_t expr_eval_with_model(const ExprImpl& e, const ModelImpl& m, const uint64_t* words) {
  energy_t sum = e.constant;
  const uint64_t n = e.term_count();
  for (uint64_t k = 0; k < n; ++k) {
    const TermImpl& t = e.term_at(k);
    if (t.coeff.is_zero()) continue;
    const bool all_true = walk_literals(t, [&](uint32_t lit) {
      const uint32_t* index = m.find_index(lit);
      if (index == nullptr) return false;
      return bit_of(words, *index) != ((lit & VarSet::kNegBit) != 0);
    });
    if (all_true) sum += t.coeff;
  }
  return sum;
}

energy_t expr_eval_map(const ExprImpl& e, const uint32_t* ids, const abi_bigint* const* values, uint64_t count) {
  Mapping map;
  map.reserve(count);
  for (uint64_t i = 0; i < count; ++i) map.insert_or_assign(ids[i], to_energy(*values[i]));

  const uint64_t n = e.term_count();
  const uint32_t workers = thread_count();
  energy_t sum = e.constant;
  if (workers <= 1 || n < kParallelMinItems) {
    for (uint64_t k = 0; k < n; ++k) sum += mapped_term_value(e.term_at(k), map);
    return sum;
  }
  const ChunkPlan plan = plan_chunks(workers, n);
  std::vector<energy_t> partial(plan.chunks);
  detail::run_chunks(workers, n, [&](uint64_t begin, uint64_t end) {
    energy_t& slot = partial[begin / plan.length];
    for (uint64_t k = begin; k < end; ++k) slot += mapped_term_value(e.term_at(k), map);
  });
  for (const energy_t& p : partial) sum += p;
  return sum;
}

}  // namespace vexo
