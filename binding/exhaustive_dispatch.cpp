// Once-only filling of the exhaustive plug-in's table (see OnceTable): a
// failed attempt leaves nothing behind and the next caller starts again.
#include "binding/exhaustive_dispatch.hpp"

#include "binding/once_table.hpp"

namespace vexo {

const ExhaustiveDispatch& exhaustive_library() {
  static OnceTable<ExhaustiveDispatch> table;
  return table.get(
      [] { return ExhaustiveDispatch::load("ExhaustiveSolver", "libfullscan_cppint.so", "vexo_exhaustive_"); });
}

}  // namespace vexo
