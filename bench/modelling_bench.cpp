// Modelling cost end to end: the QUBO of a travelling-salesman instance with
// c cities built through the C interface, either directly from expressions
// (one-hot penalties squared, tour length from raw terms) or through the
// array layer (axis sums, equality penalties, element-wise products), and
// simplified under binary rules. Run once per worker count
// (VEXO_NUM_THREADS is read once per process); peak_MB is the process's peak
// resident size when the benchmark ends, so compare routes in separate
// processes (--benchmark_filter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

// Owns one carrier for the whole benchmark.
struct Carrier {
  vexo::abi_bigint rec;
  explicit Carrier(long long v) : rec(vexo::energy_t(v)) {}
  Carrier(const Carrier&) = delete;
  ~Carrier() { std::free(rec.limbs); }
};

using Distances = std::vector<std::unique_ptr<Carrier>>;

// The c x c distance table, each in 1..100, the same for every run.
Distances random_distances(uint32_t c) {
  std::mt19937_64 rng(42);
  Distances dist;
  for (uint32_t k = 0; k < c * c; ++k)
    dist.push_back(std::make_unique<Carrier>(1 + static_cast<long long>(rng() % 100)));
  return dist;
}

ExprImpl* build_tsp_qubo(uint32_t c, const Distances& dist, const Carrier& penalty) {
  const Carrier minus_one(-1);
  vexo_var_reset();
  const uint64_t shape[] = {c, c};
  const uint32_t first = vexo_new_var_array("x", shape, 2);
  auto x = [&](uint32_t city, uint32_t step) { return first + city * c + step; };

  ExprImpl* h = vexo_expr_create();
  for (int direction = 0; direction < 2; ++direction) {
    for (uint32_t a = 0; a < c; ++a) {
      ExprImpl* group = vexo_expr_create_int(&minus_one.rec);
      for (uint32_t b = 0; b < c; ++b) vexo_expr_iadd_var(group, direction == 0 ? x(a, b) : x(b, a));
      ExprImpl* square = vexo_expr_sqr(group);
      vexo_expr_imul_int(square, &penalty.rec);
      vexo_expr_iadd_expr(h, square);
      vexo_expr_destroy(square);
      vexo_expr_destroy(group);
    }
  }
  for (uint32_t t = 0; t < c; ++t) {
    for (uint32_t i = 0; i < c; ++i) {
      for (uint32_t j = 0; j < c; ++j) {
        if (i == j) continue;
        const uint32_t pair[] = {x(i, t), x(j, (t + 1) % c)};
        vexo_expr_iadd_raw_term(h, &dist[i * c + j]->rec, pair, 2);
      }
    }
  }
  return h;
}

// The same QUBO through arrays: x[city][step], penalties (row or column sum
// - 1)^2 from eq_int, and per city i the tour legs x[i][t] * sum_j
// d[i][j] x[j][t+1] from a Coeff-Var product summed over j.
ExprImpl* build_tsp_qubo_arrays(uint32_t c, const Distances& dist, const Carrier& penalty) {
  const Carrier one(1);
  vexo_var_reset();
  const uint64_t grid[] = {c, c};
  ArrayImpl* x = vexo_ary_create_var_named("x", grid, 2);
  ExprImpl* h = vexo_expr_create();
  for (int axis = 0; axis < 2; ++axis) {
    ArrayImpl* sums = vexo_ary_vector_sum(x, axis);
    ArrayImpl* pen = vexo_ary_eq_int(sums, &one.rec);
    ExprImpl* part = vexo_ary_sum(pen);
    vexo_expr_iadd_expr(h, part);
    vexo_expr_destroy(part);
    vexo_ary_destroy(pen);
    vexo_ary_destroy(sums);
  }
  vexo_expr_imul_int(h, &penalty.rec);

  ArrayImpl* tail = vexo_ary_slice(x, 1, 1, c);
  ArrayImpl* head = vexo_ary_slice(x, 1, 0, 1);
  ArrayImpl* next = vexo_ary_concat(tail, head, 1);
  std::vector<int32_t> weights(uint64_t{c} * c);
  for (uint32_t i = 0; i < c; ++i) {
    for (uint32_t j = 0; j < c; ++j) {
      const int32_t d = i == j ? 0 : static_cast<int32_t>(dist[i * c + j]->rec.limbs[0]);
      std::fill_n(weights.begin() + j * c, c, d);
    }
    ArrayImpl* w = vexo_ary_create_coeff(weights.data(), grid, 2);
    ArrayImpl* weighted = vexo_ary_mul(w, next);
    ArrayImpl* ahead = vexo_ary_vector_sum(weighted, 0);
    ArrayImpl* row = vexo_ary_subarray(x, i);
    ArrayImpl* legs = vexo_ary_mul(row, ahead);
    ExprImpl* part = vexo_ary_sum(legs);
    vexo_expr_iadd_expr(h, part);
    vexo_expr_destroy(part);
    for (ArrayImpl* a : {w, weighted, ahead, row, legs}) vexo_ary_destroy(a);
  }
  for (ArrayImpl* a : {next, head, tail, x}) vexo_ary_destroy(a);
  return h;
}

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One route (direct or through arrays) built, and simplified when asked,
// per iteration.
using Builder = ExprImpl* (*)(uint32_t, const Distances&, const Carrier&);
void BM_TspQubo(benchmark::State& state, Builder build, bool simplify) {
  const uint32_t c = static_cast<uint32_t>(state.range(0));
  const Distances dist = random_distances(c);
  const Carrier penalty(100 * c);
  uint64_t terms = 0;
  for (auto _ : state) {
    ExprImpl* h = build(c, dist, penalty);
    ExprImpl* model = simplify ? vexo_expr_simplify_as_binary(h) : nullptr;
    terms = vexo_expr_term_count(simplify ? model : h);
    vexo_expr_destroy(h);
    vexo_expr_destroy(model);
  }
  state.counters["terms"] = static_cast<double>(terms);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK_CAPTURE(BM_TspQubo, BuildAndSimplify_direct, build_tsp_qubo, true)
    ->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TspQubo, BuildAndSimplify_arrays, build_tsp_qubo_arrays, true)
    ->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TspQubo, Build_direct, build_tsp_qubo, false)
    ->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TspQubo, Build_arrays, build_tsp_qubo_arrays, false)
    ->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Both routes must give the same model; checked once on a small instance.
void BM_TspQuboRoutesAgree(benchmark::State& state) {
  const uint32_t c = 8;
  const Distances dist = random_distances(c);
  const Carrier penalty(100 * c);
  for (auto _ : state) {
    ExprImpl* a = build_tsp_qubo(c, dist, penalty);
    ExprImpl* b = build_tsp_qubo_arrays(c, dist, penalty);
    ExprImpl* ma = vexo_expr_simplify_as_binary(a);
    ExprImpl* mb = vexo_expr_simplify_as_binary(b);
    // Each call reuses one text buffer, so the first text is copied out
    // before the second is asked for.
    const std::string text_a = vexo_expr_str(ma);
    const std::string text_b = vexo_expr_str(mb);
    if (text_a != text_b) state.SkipWithError("the two routes differ");
    for (ExprImpl* e : {a, b, ma, mb}) vexo_expr_destroy(e);
  }
}
BENCHMARK(BM_TspQuboRoutesAgree)->Iterations(1);

// The simplification alone, on an already built expression.
void BM_TspQuboSimplify(benchmark::State& state) {
  const uint32_t c = static_cast<uint32_t>(state.range(0));
  const Distances dist = random_distances(c);
  const Carrier penalty(100 * c);
  ExprImpl* h = build_tsp_qubo(c, dist, penalty);
  for (auto _ : state) {
    ExprImpl* model = vexo_expr_simplify_as_binary(h);
    benchmark::DoNotOptimize(model);
    vexo_expr_destroy(model);
  }
  state.counters["input_terms"] = static_cast<double>(vexo_expr_term_count(h));
  vexo_expr_destroy(h);
}
BENCHMARK(BM_TspQuboSimplify)->Arg(30)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
