// PluginModelTables, the per-degree tables a solver wrapper hands to a
// plug-in's create entry: term counts and literal tables copied from the
// model, coefficient pointers into the wrapper's own model copy, and the
// address of its constant. The plug-in keeps these pointers until its
// destroy entry returns, so the object can be neither copied nor moved and
// the model it reads must outlive it unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/binding_api.hpp"
#include "core/model_impl.hpp"
#include "vexo/energy.hpp"

namespace vexo {

class VEXO_BINDING_API PluginModelTables {
 public:
  explicit PluginModelTables(const ModelImpl& model);
  PluginModelTables(const PluginModelTables&) = delete;
  PluginModelTables& operator=(const PluginModelTables&) = delete;

  uint32_t var_count() const { return n_; }
  uint32_t degrees() const { return degrees_; }
  const energy_t* constant() const { return constant_; }
  // Null when the model has no degrees; an empty degree's pointers are null.
  const uint32_t* term_counts() const { return term_counts_.empty() ? nullptr : term_counts_.data(); }
  const uint32_t* const* literals() const { return literal_ptrs_.empty() ? nullptr : literal_ptrs_.data(); }
  const energy_t* const* coefficients() const { return coeff_ptrs_.empty() ? nullptr : coeff_ptrs_.data(); }

 private:
  uint32_t n_;
  uint32_t degrees_;
  const energy_t* constant_;
  std::vector<uint32_t> term_counts_;
  std::vector<std::vector<uint32_t>> literal_tables_;
  std::vector<const uint32_t*> literal_ptrs_;
  std::vector<const energy_t*> coeff_ptrs_;
};

}  // namespace vexo
