// Demo: registers the variables of a small problem through the C interface
// and prints how the library names them.
#include <cstdio>

#include "vexo/vexo.h"

int main() {
  vexo_var_reset();
  const uint32_t on = vexo_new_var("switch_on");
  const uint64_t shape[] = {2, 3};
  const uint32_t grid = vexo_new_var_array("cell", shape, 2);
  const uint32_t helper = vexo_new_var(nullptr);

  std::printf("Registered %lu binary variables:\n", static_cast<unsigned long>(vexo_var_count()));
  std::printf("  id %u: %s (negated: %s)\n", on, vexo_var_str(on), vexo_var_str(on | 0x80000000u));
  for (uint32_t k = 0; k < 6; ++k) std::printf("  id %u: %s\n", grid + k, vexo_var_str(grid + k));
  std::printf("  id %u: %s (automatic name)\n", helper, vexo_var_str(helper));
  return 0;
}
