// Cost of the array layer: a 100x100 variable array with its 200 row and
// column sums and their texts, against the same sums built directly with
// expression calls; and whole and per-axis sums of 10^6 elements (run the
// binary with VEXO_NUM_THREADS=1 and =8 to compare worker counts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_impl.hpp"
#include "arrays/array_reduce.hpp"
#include "core/var_set.hpp"
#include "vexo/vexo.h"

namespace {

constexpr uint64_t kSide = 100;

void BM_ArrayRowColumnSums(benchmark::State& state) {
  const uint64_t shape[] = {kSide, kSide};
  for (auto _ : state) {
    VarSet::instance().reset();
    ArrayImpl* x = vexo_ary_create_var_named("x", shape, 2);
    ArrayImpl* cols = vexo_ary_vector_sum(x, 0);
    ArrayImpl* rows = vexo_ary_vector_sum(x, 1);
    size_t chars = std::string(vexo_ary_str(rows)).size() + std::string(vexo_ary_str(cols)).size();
    benchmark::DoNotOptimize(chars);
    vexo_ary_destroy(rows);
    vexo_ary_destroy(cols);
    vexo_ary_destroy(x);
  }
}
BENCHMARK(BM_ArrayRowColumnSums)->Unit(benchmark::kMicrosecond);

// The same variables, sums and texts with the expression calls alone.
void BM_DirectRowColumnSums(benchmark::State& state) {
  const uint64_t shape[] = {kSide, kSide};
  for (auto _ : state) {
    VarSet::instance().reset();
    const uint32_t first = vexo_new_var_array("x", shape, 2);
    std::vector<ExprImpl> rows(kSide), cols(kSide);
    for (uint64_t i = 0; i < kSide; ++i) {
      for (uint64_t j = 0; j < kSide; ++j) rows[i].iadd_var(first + static_cast<uint32_t>(i * kSide + j));
    }
    for (uint64_t j = 0; j < kSide; ++j) {
      for (uint64_t i = 0; i < kSide; ++i) cols[j].iadd_var(first + static_cast<uint32_t>(i * kSide + j));
    }
    size_t chars = 0;
    for (const ExprImpl& e : rows) chars += e.str().size();
    for (const ExprImpl& e : cols) chars += e.str().size();
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_DirectRowColumnSums)->Unit(benchmark::kMicrosecond);

// 10^6 elements 3 + 2*x_k, as a 1000x1000 Expr array.
struct Million {
  ArrayImpl* a;
  Million() {
    VarSet::instance().reset();
    const uint64_t shape[] = {1000, 1000};
    const uint32_t first = vexo_new_var_array("m", shape, 2);
    a = ArrayImpl::make(ArrayKind::Expr, shape, 2).release();
    for (uint64_t i = 0; i < a->exprs.size(); ++i) {
      a->exprs[i] = new ExprImpl(first + static_cast<uint32_t>(i));
      a->exprs[i]->imul_int(2);
      a->exprs[i]->constant = 3;
    }
  }
  ~Million() { vexo_ary_destroy(a); }
};

const Million& million() {
  static const Million m;
  return m;
}

// Times sum(a) over the million elements, without freeing the result.
template <class Sum>
void time_sum(benchmark::State& state, Sum&& sum) {
  const ArrayImpl* a = million().a;
  for (auto _ : state) {
    ExprImpl* s = sum(a);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();  // freeing 10^6 terms is the caller's cost, not the sum's
    vexo_expr_destroy(s);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_FlatSumMillion(benchmark::State& state) {
  time_sum(state, [](const ArrayImpl* a) { return vexo_array_sum(a->exprs.data(), a->exprs.size()); });
}
BENCHMARK(BM_FlatSumMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArySumMillion(benchmark::State& state) { time_sum(state, vexo_ary_sum); }
BENCHMARK(BM_ArySumMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AryVectorSumMillion(benchmark::State& state) {
  const ArrayImpl* a = million().a;
  const int axis = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ArrayImpl* s = vexo_ary_vector_sum(a, axis);
    benchmark::DoNotOptimize(s);
    state.PauseTiming();
    vexo_ary_destroy(s);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_AryVectorSumMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
