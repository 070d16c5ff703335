// The easy solver through the core's C interface on generated instances
// whose optimum is known by construction: max-cut on K_n (-floor(n^2/4)),
// max-cut on an even LxL torus (-2L^2), planted 3-SAT as cubic terms with
// negated literals (0) and planted number partitioning near 2^70 and 2^30
// (0; their squared coefficients need unbounded and 128-bit integers). Each
// run searches with the optimum as target and reports the time to solution
// (tts), whether the optimum was reached, log2(1 + the gap) at the time
// limit and the flip rate, at 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_instances.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using vexo::energy_t;
using vexo::bench::Instance;
using vexo::bench::complete_graph;
using vexo::bench::planted_3sat;
using vexo::bench::planted_partition;
using vexo::bench::torus;

void run(benchmark::State& state, const Instance& inst, double time_limit) {
  const std::string threads = std::to_string(state.range(0));
  const std::string target = inst.optimum().str();
  const std::string limit = std::to_string(time_limit);
  const vexo_key_value params[] = {{"target_energy", target.c_str()},
                                   {"time_limit", limit.c_str()},
                                   {"thread_count", threads.c_str()},
                                   {nullptr, nullptr}};
  EasySolverWrapper* solver = vexo_easy_solver_wrapper_create(inst.model());
  double tts = 0, run_time = 0, flips = 0, reached = 0, gap = 0;
  for (auto _ : state) {
    EasySolverResult* r = vexo_easy_solver_wrapper_search(solver, params);
    vexo_abi_bigint e{};
    vexo_easy_solver_result_energy(r, &e);
    const energy_t energy = vexo::to_energy(e);
    std::free(e.limbs);
    reached += energy <= inst.optimum() ? 1 : 0;
    // Gaps of the partition instance reach 2^140: report their bit length.
    gap += std::log2(static_cast<double>(energy - inst.optimum()) + 1.0);
    tts += vexo_easy_solver_result_tts(r);
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r); ++i) {
      const std::string key = vexo_easy_solver_result_info_key(r, i);
      if (key == "run_time") run_time += std::atof(vexo_easy_solver_result_info_value(r, i));
      if (key == "flip_count") flips += std::atof(vexo_easy_solver_result_info_value(r, i));
    }
    state.SetIterationTime(vexo_easy_solver_result_tts(r));
    vexo_easy_solver_result_destroy(r);
  }
  vexo_easy_solver_wrapper_destroy(solver);
  const double runs = static_cast<double>(state.iterations());
  state.counters["tts_s"] = tts / runs;
  state.counters["reached"] = reached / runs;
  state.counters["gap_log2"] = gap / runs;
  state.counters["flips_per_s"] = run_time > 0 ? flips / run_time : 0;
}

void BM_MaxCutComplete200(benchmark::State& state) {
  static const auto inst = complete_graph(200);
  run(state, *inst, 10.0);
}
void BM_MaxCutTorus32(benchmark::State& state) {
  static const auto inst = torus(32);
  run(state, *inst, 10.0);
}
void BM_Planted3Sat300(benchmark::State& state) {
  static const auto inst = planted_3sat(300, 4.0, 7);
  run(state, *inst, 10.0);
}
void BM_PlantedPartition2Pow70(benchmark::State& state) {
  static const auto inst = planted_partition(24, 11, 70);
  run(state, *inst, 10.0);
}
// Coefficients near 2^60 whose sum still fits 126 bits.
void BM_PlantedPartition2Pow30(benchmark::State& state) {
  static const auto inst = planted_partition(24, 11, 30);
  run(state, *inst, 10.0);
}

#define VEXO_SOLVER_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond)
VEXO_SOLVER_BENCH(BM_MaxCutComplete200);
VEXO_SOLVER_BENCH(BM_MaxCutTorus32);
VEXO_SOLVER_BENCH(BM_Planted3Sat300);
VEXO_SOLVER_BENCH(BM_PlantedPartition2Pow70);
VEXO_SOLVER_BENCH(BM_PlantedPartition2Pow30);

}  // namespace
