// Kiln demo: a spin glass on a 24x24 torus, E = sum J_uv s_u s_v over the
// torus edges with random J = +-1 and spins s = 2x - 1, searched by the
// Kiln solver in CPU mode. A progress callback counts the new bests and
// prints the start and a timer tick every 0.25 s with the best so far. A
// second search starts from a hint: the best solution of the first.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::energy_t;

namespace {

const uint32_t kSide = 24;

energy_t take(vexo_abi_bigint& out) {
  const energy_t e = vexo::to_energy(out);
  std::free(out.limbs);
  out = vexo_abi_bigint{};
  return e;
}

std::atomic<int> new_bests{0};

// Reports arrive on the search's threads; the solution is ours to free.
double progress(void*, SolImpl* sol, int32_t event) {
  vexo_abi_bigint out{};
  vexo_sol_energy(sol, &out);
  const energy_t e = take(out);
  if (event == 0) std::printf("  start: energy %s\n", e.str().c_str());
  if (event == 1) ++new_bests;
  if (event == 2) std::printf("  tick at %.2f s: best %s, %d new bests so far\n", vexo_sol_tts(sol), e.str().c_str(),
                              new_bests.load());
  vexo_sol_destroy(sol);
  return event == 0 ? 0.25 : -1.0;  // ticks every 0.25 s, the interval kept
}

void add_term(ExprImpl* e, int coeff, std::vector<uint32_t> ids) {
  const vexo::abi_bigint c{energy_t(coeff)};
  vexo_expr_iadd_raw_term(e, &c, ids.data(), static_cast<uint32_t>(ids.size()));
  std::free(c.limbs);
}

EasySolverResult* run(KilnWrapper* solver, const char* title) {
  std::printf("%s\n", title);
  new_bests = 0;
  const vexo_key_value params[] = {{"time_limit", "1"}, {"thread_count", "4"}, {nullptr, nullptr}};
  EasySolverResult* result = vexo_kiln_wrapper_search(solver, params);
  vexo_abi_bigint energy{};
  vexo_easy_solver_result_energy(result, &energy);
  std::printf("  best energy %s, found at %.3f s\n", take(energy).str().c_str(), vexo_easy_solver_result_tts(result));
  return result;
}

}  // namespace

int main() {
  vexo_var_reset();
  const uint64_t shape[] = {kSide, kSide};
  const uint32_t x = vexo_new_var_array("x", shape, 2);
  const auto id = [&](uint32_t r, uint32_t c) { return x + (r % kSide) * kSide + (c % kSide); };
  // J s_u s_v = J (4 x_u x_v - 2 x_u - 2 x_v + 1)
  std::mt19937 rng(2026);
  ExprImpl* glass = vexo_expr_create();
  for (uint32_t r = 0; r < kSide; ++r) {
    for (uint32_t c = 0; c < kSide; ++c) {
      for (const uint32_t v : {id(r + 1, c), id(r, c + 1)}) {
        const int j = rng() % 2 ? 1 : -1;
        add_term(glass, 4 * j, {id(r, c), v});
        add_term(glass, -2 * j, {id(r, c)});
        add_term(glass, -2 * j, {v});
        const vexo::abi_bigint k{energy_t(j)};
        vexo_expr_iadd_int(glass, &k);
        std::free(k.limbs);
      }
    }
  }
  ExprImpl* simplified = vexo_expr_simplify_as_binary(glass);
  ModelImpl* model = vexo_model_create(simplified);

  KilnWrapper* solver = vexo_kiln_wrapper_create(model, 0);  // 0: CPU mode
  vexo_kiln_wrapper_set_callback(solver, &progress, nullptr);
  std::printf("Spin glass on the %ux%u torus, Kiln in CPU mode\n", kSide, kSide);
  EasySolverResult* first = run(solver, "search 1, from scratch:");
  // The wrapper's "mode" comes first, then the plug-in's pairs.
  for (const std::string wanted : {"mode", "search_bits"}) {
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(first); ++i) {
      if (wanted != vexo_easy_solver_result_info_key(first, i)) continue;
      std::printf("  %s: %s\n", wanted.c_str(), vexo_easy_solver_result_info_value(first, i));
      break;
    }
  }
  vexo_kiln_wrapper_hint(solver, vexo_easy_solver_result_bits(first));
  EasySolverResult* second = run(solver, "search 2, from a hint (the best of search 1):");

  vexo_easy_solver_result_destroy(second);
  vexo_easy_solver_result_destroy(first);
  vexo_kiln_wrapper_destroy(solver);
  vexo_model_destroy(model);
  vexo_expr_destroy(simplified);
  vexo_expr_destroy(glass);
  return 0;
}
