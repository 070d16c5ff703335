// PluginParams, the parameter array a wrapper hands to a plug-in's search:
// the caller's pairs up to its null key, unchanged and in order, then an
// optional default pair when no caller key equals the default's key byte
// for byte, then the terminating (null, null) pair. Texts stay the
// caller's; only the array is the wrapper's, for the length of the search.
#pragma once

#include <vector>

#include "binding/binding_api.hpp"
#include "vexo/key_value.hpp"

namespace vexo {

class VEXO_BINDING_API PluginParams {
 public:
  // caller may be null; default_key null means no default pair.
  explicit PluginParams(const KeyValue* caller, const char* default_key = nullptr,
                        const char* default_value = nullptr);

  const KeyValue* data() const { return pairs_.data(); }
  // Pairs before the terminator.
  size_t size() const { return pairs_.size() - 1; }

 private:
  std::vector<KeyValue> pairs_;
};

}  // namespace vexo
