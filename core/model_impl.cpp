// Model construction in three passes over the expression's terms: check the
// binary shape and collect the variables, count the terms of each degree,
// then fill tables sized exactly. Accessors check their index and degree.
#include "core/model_impl.hpp"

#include <set>
#include <stdexcept>
#include <string>

#include "core/checked_index.hpp"
#include "core/expr_impl.hpp"
#include "core/term_walk.hpp"
#include "core/var_set.hpp"

namespace vexo::detail {
// Refuses to wrap: a count already at UINT32_MAX throws instead of becoming 0.
uint32_t next_term_count(uint32_t count, uint32_t d) {
  if (count == UINT32_MAX) throw std::length_error("Model: too many terms of degree " + std::to_string(d));
  return count + 1;
}
}  // namespace vexo::detail

// The constant starts from the expression's constant; pass 1 adds the variable-free terms into it.
ModelImpl::ModelImpl(const ExprImpl& e) : constant(e.constant) {
  const uint64_t n_terms = e.term_count();
  // Degrees are cached so passes 2 and 3 reuse them without walking each term again.
  std::vector<uint32_t> degrees(n_terms);
  // An ordered set gives ascending, unique ids, which become model indices 0..n-1 in id order.
  std::set<uint32_t> ids;

  // Pass 1: check and collect.
  for (uint64_t k = 0; k < n_terms; ++k) {
    const TermImpl& t = e.term_at(k);
    const uint32_t d = t.degree();
    degrees[k] = d;
    if (d == 0) {
      constant += t.coeff;
      continue;
    }
    if (d > max_degree) max_degree = d;
    uint32_t j = 0;
    uint32_t prev = 0;
    vexo::walk_literals(t, [&](uint32_t lit) {
      const uint32_t v = lit & VarSet::kIdMask;
      // A negated literal is allowed only in terms of degree 3 and above.
      if (d <= 2 && (lit & VarSet::kNegBit) != 0) {
        throw std::runtime_error(
            "Model: expression not simplified as binary (negated literal in degree 1-2 term). Call "
            "simplify_as_binary() first.");
      }
      // Example: ids 2,5 pass, but 5,2 or 3,3 throw. Ids are compared with the negation bit
      // cleared.
      if (j > 0 && v <= prev) {
        throw std::runtime_error(
            "Model: expression not simplified as binary (unsorted/duplicate vars). Call simplify_as_binary() "
            "first.");
      }
      ids.insert(v);
      prev = v;
      ++j;
      return true;
    });
  }

  vars.assign(ids.begin(), ids.end());
  index_map.reserve(vars.size());
  for (uint32_t i = 0; i < vars.size(); ++i) index_map.emplace(vars[i], i);
  // With only variable-free terms, the per-degree tables stay empty and max_degree stays 0.
  if (max_degree == 0) return;

  // Pass 2: count.
  term_counts.assign(max_degree, 0);
  for (uint32_t d : degrees) {
    // Example: degrees {1,2,2,0} give term_counts {1,2}.
    if (d > 0) term_counts[d - 1] = vexo::detail::next_term_count(term_counts[d - 1], d);
  }
  literal_tables.resize(max_degree);
  coeff_tables.resize(max_degree);
  for (uint32_t d = 1; d <= max_degree; ++d) {
    // Each degree-d term takes d consecutive entries, so a degree-2 table with 3 terms holds 6
    // entries.
    literal_tables[d - 1].resize(static_cast<size_t>(d) * term_counts[d - 1]);
    coeff_tables[d - 1].resize(term_counts[d - 1]);
  }

  // Pass 3: fill, keeping the expression's term order within each degree.
  std::vector<uint32_t> cursor(max_degree, 0);
  for (uint64_t k = 0; k < n_terms; ++k) {
    const uint32_t d = degrees[k];
    if (d == 0) continue;
    const TermImpl& t = e.term_at(k);
    // The per-degree cursor places terms of each degree in the order the expression gives them.
    const uint32_t slot = cursor[d - 1]++;
    coeff_tables[d - 1][slot] = t.coeff;
    uint32_t* out = literal_tables[d - 1].data() + static_cast<size_t>(slot) * d;
    vexo::walk_literals(t, [&](uint32_t lit) {
      *out++ = index_map.at(lit & VarSet::kIdMask) | (lit & VarSet::kNegBit);
      return true;
    });
  }
}

uint32_t ModelImpl::var(uint64_t i) const {
  return vars[vexo::checked_index("vexo_model_var", i, vars.size())];
}

bool ModelImpl::has(uint32_t id) const { return find_index(id) != nullptr; }

const uint32_t* ModelImpl::find_index(uint32_t id) const {
  // Clearing bit 31 lets a negated literal find the same index as its plain form.
  auto it = index_map.find(id & VarSet::kIdMask);
  return it == index_map.end() ? nullptr : &it->second;
}

void ModelImpl::check_degree(const char* op, uint32_t d) const {
  // Degree 0 always passes this check, since max_degree is never below 0.
  if (d > max_degree) {
    throw std::out_of_range(std::string(op) + ": degree " + std::to_string(d) + " above the maximum degree " +
                            std::to_string(max_degree));
  }
}

uint32_t ModelImpl::term_count(uint32_t d) const {
  check_degree("vexo_model_term_count", d);
  // Degree 0 returns without touching term_counts, which is empty when max_degree is 0.
  return d == 0 ? 0 : term_counts[d - 1];
}

const uint32_t* ModelImpl::term_vars(uint32_t d) const {
  check_degree("vexo_model_term_vars", d);
  // A degree up to max_degree with no terms has an empty table, and gets null rather than a
  // pointer into it.
  if (d == 0 || literal_tables[d - 1].empty()) return nullptr;
  return literal_tables[d - 1].data();
}

const vexo::energy_t* ModelImpl::coeff_array(uint32_t d) const {
  check_degree("vexo_model_coeff_array", d);
  if (d == 0 || coeff_tables[d - 1].empty()) return nullptr;
  return coeff_tables[d - 1].data();
}
