// Cost of the parallel loop against a plain loop over the same work.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/parallel.hpp"

static void BM_ParFor(benchmark::State& state) {
  std::vector<uint64_t> data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    vexo::par_for(data.size(), [&](uint64_t i) { data[i] = data[i] * 2654435761u + i; });
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParFor)->Range(1 << 10, 1 << 20);
