// Example: the travelling salesman problem written with arrays. x[c][t] = 1
// puts city c at step t of the tour; one-hot rows and columns are equality
// penalties over axis sums, the tour length comes from element-wise
// products of each city's row with the distance-weighted next steps, and the
// binary-simplified model goes to the easy solver. The instance is random
// (fixed seed); the example finds its optimal tour by brute force first and
// checks that the solver's tour is valid and that long.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

using vexo::energy_t;

namespace {

// A carrier that frees its limbs.
struct Int {
  vexo::abi_bigint rec;
  explicit Int(const energy_t& v) : rec(v) {}
  Int(const Int&) = delete;
  ~Int() { std::free(rec.limbs); }
  const vexo_abi_bigint* p() const { return &rec; }
};

// Length of the closed tour visiting cities in `order`.
long tour_length(const std::vector<int>& order, const std::vector<std::vector<int>>& d) {
  long len = 0;
  for (size_t t = 0; t < order.size(); ++t) len += d[order[t]][order[(t + 1) % order.size()]];
  return len;
}

// The shortest tour, city 0 first (every tour is a rotation of one such).
long brute_force_optimum(const std::vector<std::vector<int>>& d) {
  std::vector<int> order(d.size());
  std::iota(order.begin(), order.end(), 0);
  long best = tour_length(order, d);
  while (std::next_permutation(order.begin() + 1, order.end())) best = std::min(best, tour_length(order, d));
  return best;
}

}  // namespace

int main() {
  const int n = 10;
  std::mt19937 rng(14);
  std::vector<std::pair<int, int>> pos(n);
  for (auto& p : pos) p = {static_cast<int>(rng() % 100), static_cast<int>(rng() % 100)};
  std::vector<std::vector<int>> d(n, std::vector<int>(n));
  int max_d = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      d[i][j] = static_cast<int>(std::lround(std::hypot(pos[i].first - pos[j].first, pos[i].second - pos[j].second)));
      max_d = std::max(max_d, d[i][j]);
    }
  }
  const long optimum = brute_force_optimum(d);
  const uint64_t un = n;

  vexo_var_reset();
  const uint64_t grid[] = {un, un};
  ArrayImpl* x = vexo_ary_create_var_named("x", grid, 2);  // x[city][step]

  // Each city once (rows) and each step one city (columns).
  ArrayImpl* rows = vexo_ary_vector_sum(x, 1);
  ArrayImpl* cols = vexo_ary_vector_sum(x, 0);
  const Int one(1);
  ArrayImpl* row_pen = vexo_ary_eq_int(rows, one.p());
  ArrayImpl* col_pen = vexo_ary_eq_int(cols, one.p());
  ExprImpl* penalty = vexo_ary_sum(row_pen);
  ExprImpl* col_sum = vexo_ary_sum(col_pen);
  vexo_expr_iadd_expr(penalty, col_sum);

  // next[c][t] = x[c][t + 1], the steps rotated by one.
  ArrayImpl* tail = vexo_ary_slice(x, 1, 1, un);
  ArrayImpl* head = vexo_ary_slice(x, 1, 0, 1);
  ArrayImpl* next = vexo_ary_concat(tail, head, 1);
  // Tour length: for each city i, ahead[t] = sum_j d[i][j] next[j][t] (the
  // distance-weighted next steps as terms, summed over j), then
  // sum_t x[i][t] * ahead[t].
  ExprImpl* length = vexo_expr_create();
  for (int i = 0; i < n; ++i) {
    std::vector<int32_t> weights(un * un);
    for (int j = 0; j < n; ++j) std::fill_n(weights.begin() + j * n, n, d[i][j]);
    ArrayImpl* w = vexo_ary_create_coeff(weights.data(), grid, 2);
    ArrayImpl* weighted = vexo_ary_mul(w, next);        // Term d[i][j] * x[j][t+1]
    ArrayImpl* ahead = vexo_ary_vector_sum(weighted, 0);  // Expr, one per step
    ArrayImpl* row = vexo_ary_subarray(x, i);           // Var x[i][t]
    ArrayImpl* legs = vexo_ary_mul(row, ahead);           // Expr ahead[t] * x[i][t]
    ExprImpl* part = vexo_ary_sum(legs);
    vexo_expr_iadd_expr(length, part);
    vexo_expr_destroy(part);
    for (ArrayImpl* a : {w, weighted, ahead, row, legs}) vexo_ary_destroy(a);
  }

  // Energy = length + A * penalty; a broken constraint costs more than any
  // edge it could save.
  const Int weight(2 * max_d);
  ExprImpl* energy = vexo_expr_clone(penalty);
  vexo_expr_imul_int(energy, weight.p());
  vexo_expr_iadd_expr(energy, length);
  ExprImpl* simplified = vexo_expr_simplify_as_binary(energy);
  ModelImpl* model = vexo_model_create(simplified);

  EasySolverWrapper* solver = vexo_easy_solver_wrapper_create(model);
  const std::string target = std::to_string(optimum);
  const vexo_key_value params[] = {{"target_energy", target.c_str()}, {"time_limit", "20"}, {nullptr, nullptr}};
  EasySolverResult* result = vexo_easy_solver_wrapper_search(solver, params);
  SolImpl* sol = vexo_easy_solver_result_to_sol(result, model);

  // Decode with the array layer: the 0/1 values as a Coeff array, one-hot
  // groups along the city axis give the city at each step (-1 if none).
  std::vector<int32_t> bits(un * un);
  for (uint64_t k = 0; k < un * un; ++k) bits[k] = vexo_sol_get(sol, vexo_ary_get_var(x, k));
  ArrayImpl* values = vexo_ary_create_coeff(bits.data(), grid, 2);
  ArrayImpl* city_at = vexo_ary_onehot_to_int(values, 0);
  std::vector<int> order;
  bool valid = true;
  for (uint64_t t = 0; t < un; ++t) {
    vexo_abi_bigint c{};
    vexo_ary_get_coeff(city_at, t, &c);
    order.push_back(static_cast<int>(vexo::to_energy(c)));
    std::free(c.limbs);
  }
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int c = 0; c < n; ++c) valid = valid && sorted[c] == c;
  const long found = valid ? tour_length(order, d) : -1;

  vexo_abi_bigint e{};
  vexo_easy_solver_result_energy(result, &e);
  std::printf("TSP with %d cities, %llu binary variables, %llu model terms\n", n,
              static_cast<unsigned long long>(vexo_model_var_count(model)),
              static_cast<unsigned long long>(vexo_expr_term_count(simplified)));
  std::printf("energy: %s\n", vexo::to_energy(e).str().c_str());
  std::free(e.limbs);
  std::printf("tour:");
  for (int c : order) std::printf(" %d", c);
  std::printf("\n");
  std::printf("tour length: %ld (brute-force optimum %ld)\n", found, optimum);
  std::printf("time to solution: %.3f s\n", vexo_easy_solver_result_tts(result));

  vexo_ary_destroy(city_at);
  vexo_ary_destroy(values);
  vexo_sol_destroy(sol);
  vexo_easy_solver_result_destroy(result);
  vexo_easy_solver_wrapper_destroy(solver);
  vexo_model_destroy(model);
  vexo_expr_destroy(simplified);
  vexo_expr_destroy(energy);
  vexo_expr_destroy(length);
  for (ArrayImpl* a : {next, head, tail, col_pen, row_pen, cols, rows, x}) vexo_ary_destroy(a);
  vexo_expr_destroy(col_sum);
  vexo_expr_destroy(penalty);

  if (!valid) {
    std::printf("FAILED: the solution is not a tour\n");
    return 1;
  }
  if (found != optimum) {
    std::printf("FAILED: the tour is longer than the optimum\n");
    return 1;
  }
  std::printf("optimal tour found\n");
  return 0;
}
