// The information arrays the plug-ins hand to the core: key/value pairs of
// strdup'd texts in one calloc'd block ended by a pair of null pointers, so
// the plug-in's free-info call can release them whatever allocated them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "vexo/key_value.hpp"

namespace vexo {

// Frees an information array; the terminating pair has a null key. A pair
// whose allocation failed halfway is freed too.
inline void free_info_array(KeyValue* info) {
  if (info == nullptr) return;
  for (KeyValue* p = info; p->key != nullptr || p->value != nullptr; ++p) {
    std::free(const_cast<char*>(p->key));
    std::free(const_cast<char*>(p->value));
  }
  std::free(info);
}

inline KeyValue* make_info_array(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto* out = static_cast<KeyValue*>(std::calloc(pairs.size() + 1, sizeof(KeyValue)));
  if (out == nullptr) throw std::bad_alloc();
  for (size_t i = 0; i < pairs.size(); ++i) {
    out[i].key = ::strdup(pairs[i].first.c_str());
    out[i].value = ::strdup(pairs[i].second.c_str());
    if (out[i].key == nullptr || out[i].value == nullptr) {
      free_info_array(out);
      throw std::bad_alloc();
    }
  }
  return out;
}

}  // namespace vexo
