// Evaluation speed: the model energy of random quadratic and cubic models on
// fixed words, and an expression under a mapping (serial below 1000 terms,
// chunked over the workers above).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/evaluation.hpp"
#include "core/expr_impl.hpp"
#include "core/model_impl.hpp"
#include "core/simplify.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

constexpr uint32_t kVars = 256;

// Resets the variable registry, registers x0 to x255, then pushes `terms` terms of `degree`
// literals each drawn from 0 to 255, so a term may repeat a literal.
ExprImpl random_poly(int64_t terms, uint32_t degree, uint64_t seed) {
  vexo_var_reset();
  for (uint32_t i = 0; i < kVars; ++i) vexo_new_var(("x" + std::to_string(i)).c_str());
  std::mt19937_64 rng(seed);
  ExprImpl e;
  for (int64_t k = 0; k < terms; ++k) {
    std::vector<uint32_t> lits(degree);
    for (uint32_t& l : lits) l = static_cast<uint32_t>(rng() % kVars);
    // The coefficient spans [-100, 100]: rng() % 201 of 0 gives -100, and 200 gives 100.
    e.push_term(TermImpl(vexo::energy_t(static_cast<int64_t>(rng() % 201) - 100), lits.data(), degree));
  }
  return e;
}

void BM_ModelEnergy(benchmark::State& state) {
  const ModelImpl m(vexo::expr_simplify_as_binary(random_poly(state.range(0), 3, 1)));
  // One bit per variable, rounded up to whole 64-bit words, so 256 variables take 4 words, all set
  // to one fixed pattern.
  std::vector<uint64_t> words((m.var_count() + 63) / 64, 0x5555555555555555ull);
  for (auto _ : state) benchmark::DoNotOptimize(vexo::model_energy(m, words.data()));
}
BENCHMARK(BM_ModelEnergy)->Range(1 << 10, 1 << 16);

void BM_EvalMap(benchmark::State& state) {
  const ExprImpl e = random_poly(state.range(0), 2, 2);
  std::vector<uint32_t> ids(kVars);
  std::vector<vexo::abi_bigint> values;
  for (uint32_t i = 0; i < kVars; ++i) {
    ids[i] = i;
    values.emplace_back(vexo::energy_t(i % 7));
  }
  std::vector<const vexo::abi_bigint*> ptrs;
  // The pointers are taken only once `values` is full, since a later emplace_back could reallocate
  // and leave them dangling.
  for (const vexo::abi_bigint& v : values) ptrs.push_back(&v);
  for (auto _ : state) benchmark::DoNotOptimize(vexo::expr_eval_map(e, ids.data(), ptrs.data(), kVars));
  // The limbs are freed after the timed loop, which reads them through `ptrs`.
  for (vexo::abi_bigint& v : values) std::free(v.limbs);
}
BENCHMARK(BM_EvalMap)->Range(1 << 10, 1 << 16);

}  // namespace
