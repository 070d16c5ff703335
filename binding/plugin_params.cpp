// Building a plug-in parameter array. Keys and values are never inspected
// beyond the exact key comparison for the default, so a caller's value
// reaches the plug-in whatever it holds.
#include "binding/plugin_params.hpp"

#include <cstring>

namespace vexo {

PluginParams::PluginParams(const KeyValue* caller, const char* default_key, const char* default_value) {
  bool has_default = false;
  for (const KeyValue* p = caller; p != nullptr && p->key != nullptr; ++p) {
    pairs_.push_back(*p);
    if (default_key != nullptr && std::strcmp(p->key, default_key) == 0) has_default = true;
  }
  if (default_key != nullptr && !has_default) pairs_.push_back({default_key, default_value});
  pairs_.push_back({nullptr, nullptr});
}

}  // namespace vexo
