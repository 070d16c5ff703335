// C entry point vexo_const_str: the text lives in a per-thread buffer, so
// plug-in threads calling it at once never share one.
#include "binding/host_info.hpp"
#include "vexo/vexo.h"

VEXO_API const char* vexo_const_str(const char* key) {
  static thread_local std::string buf;
  buf = vexo::const_str(key);
  return buf.c_str();
}
