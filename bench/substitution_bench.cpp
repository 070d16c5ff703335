// Substitution and spin/binary conversion of large random quadratic
// expressions, and conversion of one long term that repeats a literal
// (whose partial products are merged as it expands). Run once per worker
// count: VEXO_NUM_THREADS is read once per process.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/spin_binary.hpp"
#include "core/substitution.hpp"
#include "vexo/vexo.h"

namespace {

constexpr uint32_t kVars = 200;

// n terms a*x_i*x_j (or a*x_i) over kVars variables, a fifth of them negated.
ExprImpl random_quadratic(uint64_t n) {
  vexo_var_reset();
  for (uint32_t v = 0; v < kVars; ++v) vexo_new_var(nullptr);
  std::mt19937_64 rng(7);
  ExprImpl e;
  for (uint64_t t = 0; t < n; ++t) {
    uint32_t ids[2];
    const uint32_t degree = 1 + rng() % 2;
    for (uint32_t d = 0; d < degree; ++d) ids[d] = (rng() % kVars) | (rng() % 5 == 0 ? 0x80000000u : 0u);
    e.push_term(TermImpl(static_cast<int64_t>(rng() % 19) - 9, ids, degree));
  }
  return e;
}

void BM_ReplaceEveryTenthVariable(benchmark::State& state) {
  const ExprImpl e = random_quadratic(state.range(0));
  std::vector<uint32_t> keys;
  std::vector<ExprImpl> store;
  for (uint32_t v = 0; v < kVars; v += 10) {
    keys.push_back(v);
    ExprImpl value(v + 1);
    value.constant = 3;
    store.push_back(std::move(value));
  }
  std::vector<const ExprImpl*> values;
  for (const ExprImpl& v : store) values.push_back(&v);
  const vexo::Substitution sub(keys.data(), values.data(), keys.size());
  for (auto _ : state) benchmark::DoNotOptimize(sub.apply(e));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceEveryTenthVariable)->Range(1 << 10, 1 << 16);

void BM_BinaryToSpin(benchmark::State& state) {
  const ExprImpl e = random_quadratic(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vexo::expr_binary_to_spin(e));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryToSpin)->Range(1 << 10, 1 << 16);

void BM_SpinToBinary(benchmark::State& state) {
  const ExprImpl e = random_quadratic(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vexo::expr_spin_to_binary(e));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpinToBinary)->Range(1 << 10, 1 << 16);

// One term x^d: 2^d products unmerged, about d distinct monomials merged.
void BM_SpinToBinaryOfAPower(benchmark::State& state) {
  vexo_var_reset();
  const uint32_t x = vexo_new_var("x");
  const std::vector<uint32_t> ids(state.range(0), x);
  ExprImpl e;
  e.push_term(TermImpl(1, ids.data(), static_cast<uint32_t>(ids.size())));
  for (auto _ : state) benchmark::DoNotOptimize(vexo::expr_spin_to_binary(e));
}
BENCHMARK(BM_SpinToBinaryOfAPower)->DenseRange(16, 64, 16);

}  // namespace
