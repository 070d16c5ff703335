// Reading a solver result in the plug-in tests: an owning pointer and the
// exact energy of the best solution (index -1) or of list entry i.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo::test {

struct ResultDeleter {
  void operator()(EasySolverResult* r) const { vexo_easy_solver_result_destroy(r); }
};
using ResultPtr = std::unique_ptr<EasySolverResult, ResultDeleter>;

inline energy_t energy_of(const EasySolverResult* r, int64_t i) {
  abi_bigint out;
  if (i < 0)
    vexo_easy_solver_result_energy(r, &out);
  else
    vexo_easy_solver_result_topk_energy(r, static_cast<uint64_t>(i), &out);
  energy_t v = to_energy(out);
  std::free(out.limbs);
  return v;
}

}  // namespace vexo::test
