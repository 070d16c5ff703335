// Cost of building expressions term by term: quadratic terms pushed one at
// a time (no block allocation below degree three), whole expressions added
// to each other, negation of many further terms and the text form.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/expr_impl.hpp"
#include "core/var_set.hpp"

namespace {

ExprImpl quadratic(uint32_t n_terms) {
  ExprImpl e;
  for (uint32_t i = 0; i < n_terms; ++i) {
    const uint32_t lits[] = {i % 64, (i * 7 + 1) % 64};
    e.push_term(TermImpl(static_cast<int>(i % 13) - 6, lits, 2));
  }
  return e;
}

void BM_PushQuadraticTerms(benchmark::State& state) {
  for (auto _ : state) {
    ExprImpl e = quadratic(static_cast<uint32_t>(state.range(0)));
    benchmark::DoNotOptimize(e.rest_terms.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PushQuadraticTerms)->Range(1 << 10, 1 << 16);

void BM_AddExpressions(benchmark::State& state) {
  const ExprImpl part = quadratic(64);
  for (auto _ : state) {
    ExprImpl sum;
    for (int64_t k = 0; k < state.range(0); ++k) sum.iadd_expr(part);
    benchmark::DoNotOptimize(sum.rest_terms.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 64);
}
BENCHMARK(BM_AddExpressions)->Range(16, 1 << 10);

void BM_Negate(benchmark::State& state) {
  ExprImpl e = quadratic(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) e.negate();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Negate)->Range(1 << 10, 1 << 18);

void BM_Text(benchmark::State& state) {
  VarSet::instance().reset();
  for (int i = 0; i < 64; ++i) VarSet::instance().new_var(("x" + std::to_string(i)).c_str());
  const ExprImpl e = quadratic(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(e.str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Text)->Range(1 << 10, 1 << 14);

}  // namespace
