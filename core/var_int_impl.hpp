// An integer variable in [min, max] encoded over binary variables as
// min + sum(c_i * x_i). The coefficients are 1, 2, 4, ... with the last one
// cut so that they add up to exactly max - min, so every value of the range
// is reachable and none beyond it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexo/c/common.h"
#include "vexo/energy.hpp"

struct ExprImpl;

class VarIntImpl {
 public:
  // Registers the binary variables: none for max <= min, one plain variable
  // named `name` for one coefficient, else one array name[0..k-1]. The name
  // is used as passed (an empty one stays empty); null is refused before
  // anything is registered.
  VarIntImpl(const char* name, const vexo::energy_t& min, const vexo::energy_t& max);
  // Over variables the caller already has (or the array layer registered):
  // nothing is registered and the coefficients are not checked against the
  // bounds.
  VarIntImpl(const char* name, int64_t array_index, uint64_t flat_index, const vexo::energy_t& min,
             const vexo::energy_t& max, std::vector<vexo::energy_t> coeffs, std::vector<uint32_t> ids);
  VarIntImpl(const VarIntImpl&) = default;  // shares the binary variables

  // The C form of the second constructor: n coefficient records and n ids.
  static std::unique_ptr<VarIntImpl> with_vars(const char* name, const vexo::energy_t& min, const vexo::energy_t& max,
                                               const vexo::abi_bigint* coeffs, const uint32_t* ids, uint64_t n);

  // The encoding coefficients for [min, max]; empty when max <= min.
  static std::vector<vexo::energy_t> coefficients(const vexo::energy_t& min, const vexo::energy_t& max);
  // Writes coefficients(min, max) into out[0..k-1] by the out-parameter rule.
  static void write_coefficients(const vexo::energy_t& min, const vexo::energy_t& max, vexo::abi_bigint* out);

  // min + coeffs[i] * ids[i] for every i, pushed in order.
  ExprImpl build_expr() const;

  // Bits of `value`, position i belonging to ids[i]: a greedy pass from the
  // largest index down. A value below min gives all 0, a value above max
  // keeps only what the coefficients can hold.
  std::vector<uint8_t> decompose(const vexo::energy_t& value) const;
  // decompose() written into the caller's arrays; returns the entry count.
  uint64_t decompose_into(const vexo::energy_t& value, uint32_t* ids_out, vexo::abi_bigint* bits_out) const;

  uint64_t var_count() const { return ids.size(); }
  uint32_t var(uint64_t i) const;
  const vexo::energy_t& coeff(uint64_t i) const;
  // Own name, or for an array element "name[i][j]" in this thread's
  // VarSet::buf_ ("?" when the registry no longer holds the array record).
  const char* display_name() const;

  std::string name;     // empty for an element of an integer-variable array
  int64_t array_index;  // -1 stand-alone, else the VarSet::VarIntArrayInfo index
  uint64_t flat_index;  // row-major position within that array
  vexo::energy_t min;
  vexo::energy_t max;
  std::vector<vexo::energy_t> coeffs;
  std::vector<uint32_t> ids;  // ids[i] carries coeffs[i]
};
