// C entry points of the variable registry (vexo_new_var*, vexo_var_*).
#include <string>

#include "core/var_set.hpp"
#include "vexo/vexo.h"

namespace {
// A null pointer and an empty text both count as blank.
bool is_blank(const char* name) { return name == nullptr || name[0] == '\0'; }
}  // namespace

VEXO_API uint32_t vexo_new_var(const char* name) {
  // A blank name gets a name from next_auto_var_name, and the registry never receives a null or
  // empty name from here.
  if (is_blank(name)) return VarSet::instance().new_var(vexo::next_auto_var_name().c_str());
  return VarSet::instance().new_var(name);
}

VEXO_API uint32_t vexo_new_var_array(const char* name, const uint64_t* shape, uint64_t ndim) {
  // The same blank-name rule applies to arrays; shape has ndim entries.
  if (is_blank(name)) return VarSet::instance().new_var_array(vexo::next_auto_var_name().c_str(), shape, ndim);
  return VarSet::instance().new_var_array(name, shape, ndim);
}

VEXO_API void vexo_var_reset(void) { VarSet::instance().reset(); }

VEXO_API uint64_t vexo_var_count(void) { return VarSet::instance().count(); }

// The text comes from the registry as it is, with no per-thread copy made here.
VEXO_API const char* vexo_var_str(uint32_t literal) { return VarSet::instance().var_str(literal); }

VEXO_API const char* vexo_auto_var_name(void) {
  // Per-thread buffer holding next_auto_var_name's text, valid until the next call on this thread.
  static thread_local std::string buf;
  buf = vexo::next_auto_var_name();
  return buf.c_str();
}
