// Demo: number partitioning with numbers beyond 2^64. Split 20 numbers near
// 2^70 into two sets of equal sum: with x_i = 1 putting a_i into the first
// set, the difference is d = sum a_i (2 x_i - 1) and the model is d^2,
// whose minimum 0 is a perfect split. The numbers come from a fixed seed
// and the last one is chosen so that a perfect split exists.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::energy_t;

static energy_t read_energy(const EasySolverResult* r) {
  vexo_abi_bigint out{};
  vexo_easy_solver_result_energy(r, &out);
  const energy_t e = vexo::to_energy(out);
  std::free(out.limbs);
  return e;
}

int main() {
  const uint32_t n = 20;
  std::mt19937_64 rng(2026);
  std::vector<energy_t> a(n);
  energy_t planted = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    a[i] = (energy_t(1) << 69) + (energy_t(rng()) << 5);
    planted += (rng() & 1) ? a[i] : energy_t(-a[i]);
  }
  a[n - 1] = planted < 0 ? energy_t(-planted) : planted;

  // d = sum 2 a_i x_i - sum a_i, then the model d^2 under binary rules.
  vexo_var_reset();
  const uint64_t shape[] = {n};
  const uint32_t x = vexo_new_var_array("x", shape, 1);
  ExprImpl* d = vexo_expr_create();
  energy_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = x + i;
    const vexo::abi_bigint twice(energy_t(2 * a[i]));
    vexo_expr_iadd_raw_term(d, &twice, &id, 1);
    std::free(twice.limbs);
    total += a[i];
  }
  const vexo::abi_bigint minus_total(energy_t(-total));
  vexo_expr_iadd_int(d, &minus_total);
  std::free(minus_total.limbs);
  ExprImpl* squared = vexo_expr_sqr(d);
  ExprImpl* simplified = vexo_expr_simplify_as_binary(squared);
  ModelImpl* model = vexo_model_create(simplified);

  // Stop at a perfect split, or after 10 seconds with the best one found.
  EasySolverWrapper* solver = vexo_easy_solver_wrapper_create(model);
  const vexo_key_value params[] = {{"target_energy", "0"}, {"time_limit", "10"}, {nullptr, nullptr}};
  EasySolverResult* result = vexo_easy_solver_wrapper_search(solver, params);

  const uint64_t* bits = vexo_easy_solver_result_bits(result);
  energy_t left = 0, right = 0;
  std::string assignment;
  for (uint32_t i = 0; i < n; ++i) {
    const bool first_set = (bits[i / 64] >> (i % 64)) & 1;
    (first_set ? left : right) += a[i];
    assignment += first_set ? '1' : '0';
  }
  std::printf("Partitioning %u numbers near 2^70 (sum %s)\n", n, total.str().c_str());
  std::printf("energy (difference squared): %s\n", read_energy(result).str().c_str());
  std::printf("assignment x[0..%u]: %s\n", n - 1, assignment.c_str());
  std::printf("first set sum:  %s\nsecond set sum: %s\n", left.str().c_str(), right.str().c_str());
  std::printf("time to solution: %.3f s\n", vexo_easy_solver_result_tts(result));
  for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(result); ++i) {
    const std::string key = vexo_easy_solver_result_info_key(result, i);
    if (key == "run_time" || key == "flip_count" || key == "cpu")
      std::printf("%s: %s\n", key.c_str(), vexo_easy_solver_result_info_value(result, i));
  }

  vexo_easy_solver_result_destroy(result);
  vexo_easy_solver_wrapper_destroy(solver);
  vexo_model_destroy(model);
  vexo_expr_destroy(simplified);
  vexo_expr_destroy(squared);
  vexo_expr_destroy(d);
  return 0;
}
