// Assignments per second of the exhaustive search. BM_GrayWalk runs one
// enumeration over 2^22 assignments of an n-variable model on one thread
// (the row length, and so the cost per flip, grows with n): dense models
// with every pair of variables coupled, and dense models with cubic terms
// added, which take the general flip path. BM_FullSearch enumerates all 2^n
// assignments over the 256 chunks on a given number of threads.
// BM_RatePerThread runs full searches of dense and sparse quadratic models
// on one thread and on every hardware thread and reports assignments per
// second per thread: "M/s/thread" over the wall clock, and "M/cpu-s" over
// the CPU time of the process, which a machine shared with other work
// slows less.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "solvers/exhaustive_cpu_impl/quadratic_rows.hpp"
#include "solvers/exhaustive_cpu_impl/search_algorithm.hpp"
#include "solvers/exhaustive_cpu_impl/sol_delta.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/var_order.hpp"

namespace {

// A model's per-degree tables as the core hands them over, filled with
// random coefficients in [-100, 100].
template <class C, class E>
struct ModelTables {
  ModelTables(uint32_t n, uint64_t seed) : n(n), constant(0), rng(seed) {}
  ModelTables(const ModelTables&) = delete;
  ModelTables& operator=(const ModelTables&) = delete;

  // Appends a term of degree d + 1 with a random coefficient.
  void add(uint32_t d, std::initializer_list<uint32_t> term) {
    lits[d].insert(lits[d].end(), term);
    coeffs[d].push_back(static_cast<C>(static_cast<int>(rng() % 201) - 100));
  }

  // Points the tables at the first `degrees` term lists.
  void finish(uint32_t degrees) {
    for (uint32_t d = 0; d < degrees; ++d) {
      counts.push_back(static_cast<uint32_t>(coeffs[d].size()));
      lit_ptrs.push_back(lits[d].data());
      coeff_ptrs.push_back(coeffs[d].data());
    }
  }

  vexo::DeltaModel<C, E> model() const {
    return vexo::DeltaModel<C, E>(n, static_cast<uint32_t>(counts.size()), &constant, counts.data(),
                                  lit_ptrs.data(), coeff_ptrs.data(), "ExhaustiveBench");
  }

  uint32_t n;
  E constant;
  std::mt19937_64 rng;
  std::vector<uint32_t> lits[3];
  std::vector<C> coeffs[3];
  std::vector<uint32_t> counts;
  std::vector<const uint32_t*> lit_ptrs;
  std::vector<const C*> coeff_ptrs;
};

// Every variable linear, every pair coupled, and with `cubic` > 0 that many
// random cubic terms.
template <class C, class E>
struct DenseModel : ModelTables<C, E> {
  DenseModel(uint32_t n, uint32_t cubic, uint64_t seed) : ModelTables<C, E>(n, seed) {
    auto& rng = this->rng;
    for (uint32_t v = 0; v < n; ++v) this->add(0, {v});
    for (uint32_t a = 0; a < n; ++a) {
      for (uint32_t b = a + 1; b < n; ++b) this->add(1, {a, b});
    }
    for (uint32_t k = 0; k < cubic; ++k) {
      const uint32_t a = static_cast<uint32_t>(rng() % n);
      const uint32_t b = (a + 1 + static_cast<uint32_t>(rng() % (n - 1))) % n;
      uint32_t c = static_cast<uint32_t>(rng() % n);
      while (c == a || c == b) c = (c + 1) % n;
      this->add(2, {a, b | ((k & 1) ? vexo::kNegatedBit : 0), c});
    }
    this->finish(cubic > 0 ? 3 : 2);
  }
};

// Every variable linear and coupled to its ring neighbour and to `chords`
// further random partners (about 2 + 2 * chords pairs per variable), one
// literal in four negated.
template <class C, class E>
struct SparseModel : ModelTables<C, E> {
  SparseModel(uint32_t n, uint32_t chords, uint64_t seed) : ModelTables<C, E>(n, seed) {
    auto& rng = this->rng;
    auto lit = [&](uint32_t v) { return v | (rng() % 4 == 0 ? vexo::kNegatedBit : 0); };
    for (uint32_t v = 0; v < n; ++v) {
      this->add(0, {lit(v)});
      this->add(1, {lit(v), lit((v + 1) % n)});
      for (uint32_t k = 0; k < chords; ++k) {
        const uint32_t u = (v + 2 + static_cast<uint32_t>(rng() % (n - 3))) % n;
        this->add(1, {lit(v), lit(u)});
      }
    }
    this->finish(2);
  }
};

constexpr int32_t kWalkPositions = 22;

// Args: n, cubic term count.
template <class C, class E>
void BM_GrayWalk(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const DenseModel<C, E> tables(n, static_cast<uint32_t>(state.range(1)), 1601);
  const vexo::DeltaModel<C, E> dm = tables.model();
  const auto rows = vexo::exhaustive::QuadraticRows<C, E>::for_model(dm);
  vexo::exhaustive::SearchAlgorithm<C, E> algo(dm, nullptr, vexo::make_var_order(dm));
  algo.quadratic_rows_ = rows.get();
  algo.prefilter_best_ = true;
  vexo::exhaustive::SolDelta<C, E> walk(dm, algo, algo.var_order_);
  for (auto _ : state) {
    walk.enumerate(kWalkPositions - 1);
    benchmark::DoNotOptimize(walk.energy_);
  }
  state.SetItemsProcessed(state.iterations() * ((int64_t{1} << kWalkPositions) - 1));
}

// Args: n, threads, cubic term count. One full search per iteration.
template <class C, class E>
void BM_FullSearch(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const DenseModel<C, E> tables(n, static_cast<uint32_t>(state.range(2)), 1602);
  const vexo::DeltaModel<C, E> dm = tables.model();
  const auto rows = vexo::exhaustive::QuadraticRows<C, E>::for_model(dm);
  for (auto _ : state) {
    vexo::exhaustive::SearchAlgorithm<C, E> algo(dm, nullptr, vexo::make_var_order(dm));
    algo.quadratic_rows_ = rows.get();
    algo.thread_count_ = static_cast<unsigned>(state.range(1));
    algo.search();
    benchmark::DoNotOptimize(algo.best_energy_);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t{1} << n));
}

// User and system time of every thread of the process.
double process_cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return secs(use.ru_utime) + secs(use.ru_stime);
}

// Args: n, threads (0: the hardware concurrency), sparse (0 dense, 1 sparse).
// One full search per iteration; the rate is 2^n over the wall time and the
// thread count.
template <class C, class E>
void BM_RatePerThread(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = state.range(1) == 0 ? hw : static_cast<unsigned>(state.range(1));
  std::unique_ptr<ModelTables<C, E>> tables;
  if (state.range(2) == 0)
    tables = std::make_unique<DenseModel<C, E>>(n, 0, 1603);
  else
    tables = std::make_unique<SparseModel<C, E>>(n, 1, 1604);
  const vexo::DeltaModel<C, E> dm = tables->model();
  const auto rows = vexo::exhaustive::QuadraticRows<C, E>::for_model(dm);
  double seconds = 0;
  double cpu_seconds = 0;
  for (auto _ : state) {
    vexo::exhaustive::SearchAlgorithm<C, E> algo(dm, nullptr, vexo::make_var_order(dm));
    algo.quadratic_rows_ = rows.get();
    algo.thread_count_ = threads;
    const double cpu_start = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    algo.search();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_seconds += process_cpu_seconds() - cpu_start;
    benchmark::DoNotOptimize(algo.best_energy_);
  }
  const double per_thread = static_cast<double>(state.iterations()) * static_cast<double>(uint64_t{1} << n) /
                            static_cast<double>(threads);
  state.counters["threads"] = threads;
  state.counters["M/s/thread"] = per_thread / seconds / 1e6;
  state.counters["M/cpu-s"] = per_thread * threads / cpu_seconds / 1e6;
}

void rate_args(benchmark::internal::Benchmark* b) {
  for (int sparse : {0, 1}) {
    // One thread at n = 32 takes minutes per run; n = 32 runs on all threads.
    for (int n : {24, 28}) b->Args({n, 1, sparse});
    for (int n : {24, 28, 32}) b->Args({n, 0, sparse});
  }
  b->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
}

BENCHMARK_TEMPLATE(BM_RatePerThread, int32_t, int64_t)->Apply(rate_args);
BENCHMARK_TEMPLATE(BM_RatePerThread, int64_t, __int128)->Apply(rate_args);

void walk_args(benchmark::internal::Benchmark* b) {
  for (int n : {24, 28, 32}) b->Args({n, 0});
  // One cubic term puts the dense model on the general flip path.
  b->Args({32, 1});
  b->Args({32, 256});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_GrayWalk, int32_t, int64_t)->Apply(walk_args);
BENCHMARK_TEMPLATE(BM_GrayWalk, int64_t, int64_t)->Apply(walk_args);
BENCHMARK_TEMPLATE(BM_GrayWalk, int64_t, __int128)->Apply(walk_args);
BENCHMARK_TEMPLATE(BM_GrayWalk, int16_t, int32_t)->Apply(walk_args);

BENCHMARK_TEMPLATE(BM_FullSearch, int32_t, int64_t)
    ->Args({28, 1, 0})
    ->Args({28, 8, 0})
    ->Args({32, 8, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_TEMPLATE(BM_FullSearch, int64_t, __int128)
    ->Args({28, 8, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
