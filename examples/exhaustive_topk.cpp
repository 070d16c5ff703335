// Exhaustive search with a top-k list: choose exactly 3 of 10 items of the
// largest total value. With x_i = 1 taking item i, the model is
// -sum v_i x_i + P (sum x_i - 3)^2, P larger than any value, so that every
// choice of another size costs more than it gains. The exhaustive solver
// visits all 2^10 assignments and lists the five best choices.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::energy_t;

static energy_t read(void (*get)(const EasySolverResult*, uint64_t, vexo_abi_bigint*), const EasySolverResult* r,
                     uint64_t i) {
  vexo_abi_bigint out{};
  get(r, i, &out);
  const energy_t e = vexo::to_energy(out);
  std::free(out.limbs);
  return e;
}

static void add_term(ExprImpl* e, const energy_t& c, const uint32_t* ids, uint32_t count) {
  const vexo::abi_bigint k(c);
  if (count == 0)
    vexo_expr_iadd_int(e, &k);
  else
    vexo_expr_iadd_raw_term(e, &k, ids, count);
  std::free(k.limbs);
}

int main() {
  const uint32_t n = 10;
  const int value[n] = {12, 7, 31, 5, 19, 23, 3, 17, 29, 11};
  const energy_t penalty = 100;

  vexo_var_reset();
  const uint64_t shape[] = {n};
  const uint32_t x = vexo_new_var_array("x", shape, 1);
  // count - 3, squared and weighted, minus the values taken.
  ExprImpl* count = vexo_expr_create();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = x + i;
    add_term(count, 1, &id, 1);
  }
  add_term(count, -3, nullptr, 0);
  ExprImpl* squared = vexo_expr_sqr(count);
  ExprImpl* e = vexo_expr_create();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = x + i;
    add_term(e, -value[i], &id, 1);
  }
  const vexo::abi_bigint p(penalty);
  vexo_expr_imul_int(squared, &p);
  std::free(p.limbs);
  vexo_expr_iadd_expr(e, squared);
  ExprImpl* simplified = vexo_expr_simplify_as_binary(e);
  ModelImpl* model = vexo_model_create(simplified);

  ExhaustiveWrapper* solver = vexo_exhaustive_wrapper_create(model);
  const vexo_key_value params[] = {{"topk_sols", "5"}, {nullptr, nullptr}};
  EasySolverResult* result = vexo_exhaustive_wrapper_search(solver, params);

  std::printf("Choosing 3 of %u items of the largest total value: the 5 best choices\n", n);
  for (uint64_t i = 0; i < vexo_easy_solver_result_topk_count(result); ++i) {
    const uint64_t word = vexo_easy_solver_result_topk_bits(result, i)[0];
    std::string items;
    for (uint32_t j = 0; j < n; ++j) {
      if ((word >> j) & 1) items += " " + std::to_string(j) + " (" + std::to_string(value[j]) + ")";
    }
    const energy_t energy = read(&vexo_easy_solver_result_topk_energy, result, i);
    std::printf("%llu. energy %s, items%s\n", static_cast<unsigned long long>(i + 1), energy.str().c_str(),
                items.c_str());
  }
  for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(result); ++i) {
    const std::string key = vexo_easy_solver_result_info_key(result, i);
    if (key == "run_time" || key == "search_bits")
      std::printf("%s: %s\n", key.c_str(), vexo_easy_solver_result_info_value(result, i));
  }

  vexo_easy_solver_result_destroy(result);
  vexo_exhaustive_wrapper_destroy(solver);
  vexo_model_destroy(model);
  vexo_expr_destroy(simplified);
  vexo_expr_destroy(e);
  vexo_expr_destroy(squared);
  vexo_expr_destroy(count);
  return 0;
}
