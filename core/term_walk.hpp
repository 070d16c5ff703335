// Visits the literals of a term in order straight from its VarArray slots
// (id0, id1, then the -1-ended block), with no copy. Used by the model
// builder and the evaluations, which stop at the first literal that decides.
#pragma once

#include <cstdint>

#include "core/term_impl.hpp"

namespace vexo {

// Calls f(literal) for each literal until f returns false; returns false
// when f stopped the walk, true when every literal was visited.
template <class F>
bool walk_literals(const TermImpl& t, F&& f) {
  const VarArray& v = t.vars;
  if (v.id0 == -1) return true;
  if (!f(static_cast<uint32_t>(v.id0))) return false;
  if (v.id1 == -1) return true;
  if (!f(static_cast<uint32_t>(v.id1))) return false;
  if (v.more == nullptr) return true;
  for (const int32_t* p = v.more; *p != -1; ++p) {
    if (!f(static_cast<uint32_t>(*p))) return false;
  }
  return true;
}

}  // namespace vexo
