// A model: an expression simplified under binary rules in flat per-degree
// tables. Variables get model indices 0..n-1 in ascending id order; table
// d-1 holds the d literals of each degree-d term as model indices with bit 31
// marking negation. Built in three passes (check and collect, count, fill) so
// every table is sized exactly once; never changed afterwards.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vexo/energy.hpp"

struct ExprImpl;

class ModelImpl {
 public:
  // Refuses (std::runtime_error) a term of degree 1-2 with a negated literal
  // and a term whose ids are not strictly ascending. A term without
  // variables adds its coefficient to the constant, so the model's energy
  // always equals the expression's value.
  explicit ModelImpl(const ExprImpl& e);
  ModelImpl(const ModelImpl&) = default;
  ModelImpl(ModelImpl&&) = default;

  uint64_t var_count() const { return vars.size(); }
  // Checked accessors: an index at or above n, or a degree above D, raises
  // std::out_of_range. Degree 0 gives 0 / null.
  uint32_t var(uint64_t i) const;
  bool has(uint32_t id) const;
  uint32_t term_count(uint32_t d) const;
  // Lent pointers into the tables; null for degree 0 and for a degree
  // without terms.
  const uint32_t* term_vars(uint32_t d) const;
  const vexo::energy_t* coeff_array(uint32_t d) const;
  // Model index of an id (bit 31 ignored), or nullptr when it is not here.
  const uint32_t* find_index(uint32_t id) const;

  std::vector<uint32_t> vars;  // model index -> variable id, ascending
  std::unordered_map<uint32_t, uint32_t> index_map;  // variable id -> model index
  vexo::energy_t constant;
  uint32_t max_degree = 0;
  std::vector<uint32_t> term_counts;                      // [d-1]
  std::vector<std::vector<uint32_t>> literal_tables;      // [d-1], d entries per term
  std::vector<std::vector<vexo::energy_t>> coeff_tables;  // [d-1], one per term

 private:
  void check_degree(const char* op, uint32_t d) const;
};

namespace vexo::detail {
// count + 1, or std::length_error when the 32-bit count of degree d is full.
uint32_t next_term_count(uint32_t count, uint32_t d);
}  // namespace vexo::detail
