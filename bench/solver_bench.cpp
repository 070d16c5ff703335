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

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using vexo::energy_t;

struct Lit {
  uint32_t index;
  bool negated;
};

// Builds sum of coeff * product(literals) + constant over n fresh variables,
// simplified under binary rules into a model.
class Instance {
 public:
  Instance(uint32_t n, energy_t optimum) : n_(n), optimum_(std::move(optimum)) {
    const uint64_t shape[] = {n};
    first_ = vexo_new_var_array("b", shape, 1);
    expr_ = vexo_expr_create();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() {
    vexo_model_destroy(model_);
    vexo_expr_destroy(expr_);
  }
  void add(const energy_t& coeff, std::initializer_list<Lit> lits) {
    std::vector<uint32_t> ids;
    for (const Lit& l : lits) ids.push_back((first_ + l.index) | (l.negated ? 0x80000000u : 0u));
    const vexo::abi_bigint c(coeff);
    vexo_expr_iadd_raw_term(expr_, &c, ids.data(), static_cast<uint32_t>(ids.size()));
    std::free(c.limbs);
  }
  void add_constant(const energy_t& k) {
    const vexo::abi_bigint c(k);
    vexo_expr_iadd_int(expr_, &c);
    std::free(c.limbs);
  }
  void square() {
    ExprImpl* sq = vexo_expr_sqr(expr_);
    vexo_expr_destroy(expr_);
    expr_ = sq;
  }
  void finish() {
    ExprImpl* simplified = vexo_expr_simplify_as_binary(expr_);
    model_ = vexo_model_create(simplified);
    vexo_expr_destroy(simplified);
  }
  const ModelImpl* model() const { return model_; }
  const energy_t& optimum() const { return optimum_; }

 private:
  uint32_t n_;
  energy_t optimum_;
  uint32_t first_ = 0;
  ExprImpl* expr_ = nullptr;
  ModelImpl* model_ = nullptr;
};

// Max-cut edge (i, j) of unit weight: -(x_i + x_j - 2 x_i x_j).
void add_cut_edge(Instance& inst, uint32_t i, uint32_t j) {
  inst.add(-1, {{i, false}});
  inst.add(-1, {{j, false}});
  inst.add(2, {{i, false}, {j, false}});
}

std::unique_ptr<Instance> complete_graph(uint32_t n) {
  auto p = std::make_unique<Instance>(n, -energy_t(uint64_t{n} * n / 4));
  Instance& inst = *p;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) add_cut_edge(inst, i, j);
  inst.finish();
  return p;
}

std::unique_ptr<Instance> torus(uint32_t l) {
  auto p = std::make_unique<Instance>(l * l, -energy_t(2 * l * l));
  Instance& inst = *p;
  for (uint32_t r = 0; r < l; ++r)
    for (uint32_t c = 0; c < l; ++c) {
      add_cut_edge(inst, r * l + c, r * l + (c + 1) % l);
      add_cut_edge(inst, r * l + c, ((r + 1) % l) * l + c);
    }
  inst.finish();
  return p;
}

// Clauses satisfied by a hidden assignment; a clause (l1 | l2 | l3) costs 1
// exactly when all three literals are false, the product of their negations.
std::unique_ptr<Instance> planted_3sat(uint32_t n, double ratio, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<bool> hidden(n);
  for (uint32_t v = 0; v < n; ++v) hidden[v] = rng() & 1;
  auto p = std::make_unique<Instance>(n, 0);
  Instance& inst = *p;
  const uint32_t m = static_cast<uint32_t>(ratio * n);
  for (uint32_t k = 0; k < m;) {
    uint32_t v[3];
    bool plain[3];
    v[0] = rng() % n;
    do v[1] = rng() % n;
    while (v[1] == v[0]);
    do v[2] = rng() % n;
    while (v[2] == v[0] || v[2] == v[1]);
    bool satisfied = false;
    for (int j = 0; j < 3; ++j) {
      plain[j] = rng() & 1;
      satisfied = satisfied || (plain[j] == hidden[v[j]]);
    }
    if (!satisfied) continue;
    inst.add(1, {{v[0], plain[0]}, {v[1], plain[1]}, {v[2], plain[2]}});
    ++k;
  }
  inst.finish();
  return p;
}

// (sum a_i (2 x_i - 1))^2 with a_i near 2^(bits-1) and the last one
// balancing a hidden split.
std::unique_ptr<Instance> planted_partition(uint32_t n, uint64_t seed, unsigned bits) {
  std::mt19937_64 rng(seed);
  auto p = std::make_unique<Instance>(n, 0);
  Instance& inst = *p;
  energy_t balance = 0, total = 0;
  std::vector<energy_t> a(n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const energy_t noise = bits >= 65 ? energy_t(rng()) << (bits - 65) : energy_t(rng()) >> (65 - bits);
    a[i] = (energy_t(1) << (bits - 1)) + noise;
    balance += (rng() & 1) ? a[i] : energy_t(-a[i]);
  }
  a[n - 1] = balance < 0 ? energy_t(-balance) : balance;
  for (uint32_t i = 0; i < n; ++i) {
    inst.add(2 * a[i], {{i, false}});
    total += a[i];
  }
  inst.add_constant(-total);
  inst.square();
  inst.finish();
  return p;
}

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
