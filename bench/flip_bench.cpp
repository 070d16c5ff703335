// Flips per second of the easy solver's flip state alone, one thread, on
// max-cut QUBOs E = -sum over edges (x_i + x_j - 2 x_i x_j) with unit
// weights: sparse random graphs, a degree-48 graph and the complete graph.
// "cppint" is the path the cppint build takes for these models (the bound
// admits 64-bit arithmetic); "cppint_unbounded" is its fallback for models
// whose values need more than 126 bits. Each step flips the best improving variable or, half of the time or when
// none improves, a random one, so both heaps stay busy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_graphs.hpp"
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy.hpp"
#include "vexo/narrowed_model.hpp"
#include "vexo/thread_rng.hpp"

namespace {

using vexo::bench::Graph;
using vexo::bench::MaxCutTables;
using vexo::bench::random_graph;

template <class C, class E>
void run_flips(benchmark::State& state, const vexo::DeltaModel<C, E>& model) {
  const uint32_t n = model.var_count_;
  vexo::easy::SolDeltaImpl<C, E> s(model);
  vexo::seed_thread_rng_for_testing(0, 42);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const bool greedy = !s.improving().empty() && vexo::random_below(2) == 0;
      const uint32_t v = greedy ? s.improving().first() : vexo::random_below(n);
      benchmark::DoNotOptimize(s.flip_with_updated_vars(v, false));
    }
  }
  state.counters["flips_per_s"] = benchmark::Counter(static_cast<double>(s.flips()), benchmark::Counter::kIsRate);
}

template <class C, class E>
void BM_Flip(benchmark::State& state) {
  const Graph g = random_graph(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), 12345);
  const MaxCutTables<C, E> t(g);
  const vexo::DeltaModel<C, E> model(t.n, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  run_flips(state, model);
}

void BM_FlipCppintNarrowed(benchmark::State& state) {
  const Graph g = random_graph(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), 12345);
  const MaxCutTables<vexo::energy_t, vexo::energy_t> t(g);
  const auto narrowed = vexo::NarrowedModel<int64_t>::try_build(t.n, 2, &t.constant, t.counts.data(),
                                                                      t.lits.data(), t.coeffs.data(), "EasySolver");
  if (!narrowed) {
    state.SkipWithError("bound does not admit 64 bits");
    return;
  }
  run_flips(state, narrowed->model());
}

void Models(benchmark::internal::Benchmark* b) {
  b->Args({1000, 6})->Args({10000, 6})->Args({800, 48})->Args({1000, 999});
  b->ArgNames({"n", "degree"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Flip<int32_t, int64_t>)->Name("flip/c32e64")->Apply(Models);
BENCHMARK(BM_FlipCppintNarrowed)->Name("flip/cppint")->Apply(Models);
BENCHMARK(BM_Flip<vexo::energy_t, vexo::energy_t>)->Name("flip/cppint_unbounded")->Apply(Models);

}  // namespace
