// vexo::KeyValue, the text pair of every parameter and information array
// that crosses between the core and a plug-in. An array ends with a pair
// whose key is null; the value of that pair is ignored.
#pragma once

#include <cstddef>

namespace vexo {

struct KeyValue {
  const char* key;
  const char* value;
};

static_assert(sizeof(KeyValue) == 16);
static_assert(offsetof(KeyValue, key) == 0);
static_assert(offsetof(KeyValue, value) == 8);

}  // namespace vexo
