// The Kiln CPU search. Flip rate: one worker's tabu walk (move choice, flip,
// record step with the shared trackers, minimum check, stop test before
// every flip) on max-cut QUBOs of unit weight, sparse (n = 1000 and 10000,
// degree 6) and dense (n = 1000, complete), in c16e32, c64e64 and c128e128,
// and in the engines of the cppint build: the one it narrows these models
// to (c16e32, built as the build builds it from the unbounded tables) and,
// for comparison, the unbounded one it falls back to. Time to the known
// optimum: the c64e64 and the cppint build through their own C entries on
// max-cut on K_200 and on the 32x32 torus, and on planted 3-SAT, at 1 and 8
// threads, with the optimum as target (the easy solver's figures on the
// same instances come from solver_bench).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_graphs.hpp"
#include "bench/bench_instances.hpp"
#include "binding/plugin_model_tables.hpp"
#include "solvers/vexo_kiln/flat_sol_delta.hpp"
#include "solvers/vexo_kiln/kiln_out_record.hpp"
#include "solvers/vexo_kiln/kiln_plugin.hpp"
#include "solvers/vexo_kiln/wide_kiln_records.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/thread_rng.hpp"

namespace {

using namespace vexo::kiln;

// Tabu steps of one worker over the model, counted as flips per second.
template <class C, class E>
void count_flips(benchmark::State& state, const vexo::DeltaModel<C, E>& model) {
  KilnSearchContext<E> ctx;
  // Limits far away: the stop test still reads the clock before each flip.
  ctx.time_limit = 1e9;
  ctx.base_time = 1e9;
  ctx.start = vexo::time().second;
  ctx.deadline = ctx.start + 1e9;
  ctx.tracker =
      std::make_shared<BestSolTracker<E>>(model.var_count_, model.energy_all_zero_, std::vector<uint64_t>{}, ctx.start);
  auto pass =
      std::make_shared<BestSolTracker<E>>(model.var_count_, model.energy_all_zero_, std::vector<uint64_t>{}, ctx.start);
  VisitedSet visited;
  FlatSolDelta<C, E> s(model, ctx, pass, nullptr, nullptr, visited);
  vexo::seed_thread_rng_for_testing(0, 42);
  s.greedy();
  uint64_t flips = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (s.stop()) break;
      s.tabu_step();
      ++flips;
    }
  }
  state.counters["flips_per_s"] = benchmark::Counter(static_cast<double>(flips), benchmark::Counter::kIsRate);
}

vexo::bench::Graph flip_graph(const benchmark::State& state) {
  return vexo::bench::random_graph(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                                   12345);
}

template <class C, class E>
void BM_KilnFlips(benchmark::State& state) {
  const vexo::bench::MaxCutTables<C, E> t(flip_graph(state));
  const vexo::DeltaModel<C, E> model(t.n, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  count_flips(state, model);
}

// The cppint build's CPU engine: the unbounded tables narrowed by the
// build's choice, the engine's model built from the narrowed tables; the
// label names the engine (c16e32 for these unit weights).
void BM_KilnFlipsCppint(benchmark::State& state) {
  using vexo::energy_t;
  const vexo::bench::MaxCutTables<energy_t, energy_t> t(flip_graph(state));
  const KilnNarrowingOf<KilnEngines>::Choice choice(t.n, 2, &t.constant, t.counts.data(), t.lits.data(),
                                                    t.coeffs.data(), "KilnSolver");
  choice.visit(
      [&](const auto& narrowed) {
        using C = typename std::decay_t<decltype(narrowed)>::Coeff;
        using E = typename std::decay_t<decltype(narrowed)>::Energy;
        state.SetLabel("engine c" + std::to_string(vexo::IntTraits<C>::kBits) + "e" +
                       std::to_string(vexo::IntTraits<E>::kBits));
        const vexo::DeltaModel<C, E> model(t.n, 2, narrowed.constant(), t.counts.data(), t.lits.data(),
                                           narrowed.coeffs());
        count_flips(state, model);
      },
      [&] { state.SkipWithError("the model did not narrow"); });
}

void FlipModels(benchmark::internal::Benchmark* b) {
  b->Args({1000, 6})->Args({10000, 6})->Args({1000, 999})->ArgNames({"n", "degree"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_KilnFlips<int16_t, int32_t>)->Name("kiln_flip/c16e32")->Apply(FlipModels);
BENCHMARK(BM_KilnFlips<int64_t, int64_t>)->Name("kiln_flip/c64e64")->Apply(FlipModels);
BENCHMARK(BM_KilnFlips<__int128, __int128>)->Name("kiln_flip/c128e128")->Apply(FlipModels);
BENCHMARK(BM_KilnFlipsCppint)->Name("kiln_flip/cppint")->Apply(FlipModels);
BENCHMARK(BM_KilnFlips<vexo::energy_t, vexo::energy_t>)->Name("kiln_flip/cppint_unbounded_engine")->Apply(FlipModels);

// The CPU entries of one Kiln build, Int its table integer and Out its
// out-record.
template <class Int, class Out>
struct KilnCpuEntries {
  using Create = void* (*)(void*, uint32_t, uint32_t, const Int*, const uint32_t*, const uint32_t* const*,
                           const Int* const*);
  using Search = void* (*)(void*, Out*, uint32_t, const vexo::KeyValue*);
  using Destroy = void (*)(void*);

  explicit KilnCpuEntries(const std::string& file) {
    handle = dlopen((std::string(VEXO_PLUGIN_DIR "/") + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    create = reinterpret_cast<Create>(dlsym(handle, "vexo_kiln_cpu_solver_create"));
    search = reinterpret_cast<Search>(dlsym(handle, "vexo_kiln_cpu_solver_search"));
    destroy = reinterpret_cast<Destroy>(dlsym(handle, "vexo_kiln_cpu_solver_destroy"));
    list_destroy = reinterpret_cast<Destroy>(dlsym(handle, "vexo_kiln_cpu_sol_list_destroy"));
  }
  void* handle = nullptr;
  Create create = nullptr;
  Search search = nullptr;
  Destroy destroy = nullptr;
  Destroy list_destroy = nullptr;
};

// A model's tables in 64-bit integers (every instance here fits).
struct Tables64 {
  explicit Tables64(const ModelImpl& model) : wide(model) {
    constant = static_cast<int64_t>(*wide.constant());
    for (uint32_t d = 0; d < wide.degrees(); ++d) {
      const uint32_t count = wide.term_counts()[d];
      coeff_store.emplace_back();
      for (uint32_t k = 0; k < count; ++k) coeff_store.back().push_back(static_cast<int64_t>(wide.coefficients()[d][k]));
    }
    for (auto& c : coeff_store) coeffs.push_back(c.empty() ? nullptr : c.data());
  }
  vexo::PluginModelTables wide;
  int64_t constant;
  std::vector<std::vector<int64_t>> coeff_store;
  std::vector<const int64_t*> coeffs;
};

// The c64e64 build reads the 64-bit tables, the cppint build the model's own.
struct C64Build {
  using Int = int64_t;
  using Out = KilnOutRecord<int64_t>;
  static constexpr const char* kFile = "libkiln_c64e64.so";
  explicit C64Build(const ModelImpl& model) : t(model) {}
  const vexo::PluginModelTables& wide() const { return t.wide; }
  const int64_t* constant() const { return &t.constant; }
  const int64_t* const* coeffs() const { return t.coeffs.data(); }
  static vexo::energy_t take_energy(Out& out) { return out.energy; }
  Tables64 t;
};
struct CppintBuild {
  using Int = vexo::energy_t;
  using Out = WideOutRecord;
  static constexpr const char* kFile = "libkiln_cppint.so";
  explicit CppintBuild(const ModelImpl& model) : t(model) {}
  const vexo::PluginModelTables& wide() const { return t; }
  const vexo::energy_t* constant() const { return t.constant(); }
  const vexo::energy_t* const* coeffs() const { return t.coefficients(); }
  static vexo::energy_t take_energy(Out& out) {
    const vexo::energy_t e = vexo::to_energy(out.energy);
    std::free(out.energy.limbs);
    out.energy = vexo::abi_bigint();
    return e;
  }
  vexo::PluginModelTables t;
};

template <class Build>
void run_to_optimum(benchmark::State& state, const vexo::bench::Instance& inst) {
  using Entries = KilnCpuEntries<typename Build::Int, typename Build::Out>;
  static const Entries plugin(Build::kFile);
  if (plugin.handle == nullptr) {
    state.SkipWithError((std::string(Build::kFile) + " not found").c_str());
    return;
  }
  const Build t(*inst.model());
  const uint32_t n = t.wide().var_count();
  const std::string threads = std::to_string(state.range(0));
  const std::string target = inst.optimum().str();
  const vexo::KeyValue params[] = {{"target_energy", target.c_str()},
                                   {"time_limit", "10"},
                                   {"thread_count", threads.c_str()},
                                   {nullptr, nullptr}};
  void* solver = plugin.create(nullptr, n, t.wide().degrees(), t.constant(), t.wide().term_counts(),
                               t.wide().literals(), t.coeffs());
  std::vector<uint64_t> words(vexo::solution_word_count(n));
  double tts = 0, reached = 0;
  for (auto _ : state) {
    typename Build::Out out{};
    out.words = words.data();
    plugin.list_destroy(plugin.search(solver, &out, n, params));
    reached += Build::take_energy(out) <= inst.optimum() ? 1 : 0;
    tts += out.tts;
    state.SetIterationTime(out.tts);
  }
  plugin.destroy(solver);
  const double runs = static_cast<double>(state.iterations());
  state.counters["tts_s"] = tts / runs;
  state.counters["reached"] = reached / runs;
}

template <class Build>
void BM_KilnMaxCutComplete200(benchmark::State& state) {
  static const auto inst = vexo::bench::complete_graph(200);
  run_to_optimum<Build>(state, *inst);
}
template <class Build>
void BM_KilnMaxCutTorus32(benchmark::State& state) {
  static const auto inst = vexo::bench::torus(32);
  run_to_optimum<Build>(state, *inst);
}
template <class Build>
void BM_KilnPlanted3Sat300(benchmark::State& state) {
  static const auto inst = vexo::bench::planted_3sat(300, 4.0, 7);
  run_to_optimum<Build>(state, *inst);
}

#define VEXO_KILN_BENCH(fn, build)                                                                       \
  BENCHMARK(fn<build>)->Name(#fn "/" #build)->Arg(1)->Arg(8)->Iterations(3)->UseManualTime()->Unit( \
      benchmark::kMillisecond)
VEXO_KILN_BENCH(BM_KilnMaxCutComplete200, C64Build);
VEXO_KILN_BENCH(BM_KilnMaxCutComplete200, CppintBuild);
VEXO_KILN_BENCH(BM_KilnMaxCutTorus32, C64Build);
VEXO_KILN_BENCH(BM_KilnMaxCutTorus32, CppintBuild);
VEXO_KILN_BENCH(BM_KilnPlanted3Sat300, C64Build);
VEXO_KILN_BENCH(BM_KilnPlanted3Sat300, CppintBuild);

}  // namespace
