// Building the plug-in tables from a model: degree d sits at index d-1, a
// degree without terms gets null pointers (a plug-in reads no entry of an
// empty table), and the variable count is narrowed to the 32 bits the
// plug-in interface carries.
#include "binding/plugin_model_tables.hpp"

namespace vexo {

PluginModelTables::PluginModelTables(const ModelImpl& model)
    : n_(static_cast<uint32_t>(model.var_count())), degrees_(model.max_degree), constant_(&model.constant) {
  term_counts_.reserve(degrees_);
  literal_tables_.reserve(degrees_);
  literal_ptrs_.reserve(degrees_);
  coeff_ptrs_.reserve(degrees_);
  for (uint32_t d = 1; d <= degrees_; ++d) {
    const uint32_t count = model.term_counts[d - 1];
    term_counts_.push_back(count);
    literal_tables_.push_back(model.literal_tables[d - 1]);
    literal_ptrs_.push_back(count == 0 ? nullptr : literal_tables_.back().data());
    coeff_ptrs_.push_back(count == 0 ? nullptr : model.coeff_tables[d - 1].data());
  }
}

}  // namespace vexo
