// The exhaustive plug-in's cppint build against the fixed-width build it
// narrows to: one best-only search over all 2^28 assignments of a dense
// model whose coefficients need 64 bits (so both run the c64e64 engine),
// each through its own C entries as the core calls them. Items are
// assignments; the two rates should stay within a few percent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "solvers/exhaustive_cpu_impl/exhaustive_result_list.hpp"
#include "tests/solvers/plugin_entries.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/energy.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace {

using vexo::energy_t;
constexpr uint32_t kVars = 28;

// Every variable linear and every pair coupled, coefficients 2^40 times a
// number in [-100, 100] plus an offset below 2^32, in the build's types.
template <class C, class E>
struct DenseTables {
  DenseTables() : constant(0) {
    std::mt19937_64 rng(2828);
    auto coeff = [&] {
      const int64_t c = (static_cast<int64_t>(rng() % 201) - 100) * (int64_t{1} << 40);
      return C(c + static_cast<int64_t>(rng() >> 32));
    };
    for (uint32_t v = 0; v < kVars; ++v) {
      lits[0].push_back(v);
      coeffs[0].push_back(coeff());
    }
    for (uint32_t a = 0; a < kVars; ++a) {
      for (uint32_t b = a + 1; b < kVars; ++b) {
        lits[1].insert(lits[1].end(), {a, b});
        coeffs[1].push_back(coeff());
      }
    }
    for (int d = 0; d < 2; ++d) {
      counts.push_back(static_cast<uint32_t>(coeffs[d].size()));
      lit_ptrs.push_back(lits[d].data());
      coeff_ptrs.push_back(coeffs[d].data());
    }
  }
  E constant;
  std::vector<uint32_t> lits[2];
  std::vector<C> coeffs[2];
  std::vector<uint32_t> counts;
  std::vector<const uint32_t*> lit_ptrs;
  std::vector<const C*> coeff_ptrs;
};

template <class C, class E, class Out>
void search_build(benchmark::State& state, const std::string& variant) {
  using Create = void* (*)(void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*,
                           const C* const*, int32_t);
  const vexo::testing_support::PluginEntries<vexo::OutRecord<Out>, ExhaustiveCallback, Create> plugin(
      std::string(VEXO_PLUGIN_DIR) + "/libfullscan_" + variant + ".so", "vexo_exhaustive_");
  const DenseTables<C, E> t;
  void* solver = plugin.create(nullptr, kVars, 2, &t.constant, t.counts.data(), t.lit_ptrs.data(),
                               t.coeff_ptrs.data(), 0);
  uint32_t n = kVars;
  uint32_t w = 1;
  Out energy{};
  uint64_t word = 0;
  double tts = 0;
  vexo::OutRecord<Out> rec{&n, &w, &energy, &word, &tts};
  const vexo::KeyValue params[] = {{nullptr, nullptr}};
  for (auto _ : state) {
    plugin.search(solver, &rec, params);
    benchmark::DoNotOptimize(word);
  }
  if constexpr (std::is_same_v<Out, vexo::abi_bigint>) std::free(energy.limbs);
  plugin.destroy(solver);
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << kVars));
}

void BM_FixedC64E64(benchmark::State& state) { search_build<int64_t, int64_t, int64_t>(state, "c64e64"); }
void BM_Cppint(benchmark::State& state) { search_build<energy_t, energy_t, vexo::abi_bigint>(state, "cppint"); }

BENCHMARK(BM_FixedC64E64)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Cppint)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
