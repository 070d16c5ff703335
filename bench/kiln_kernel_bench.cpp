// The Kiln search kernel on the CPU emulation of a device: one block of 64
// threads works through a fixed set of random targets (descent and tabu
// walk from each) until all have a result. Reported per model: model reads
// per flip (the emulation's tally of term entries and literals the kernel
// looks at) and flips per second of the block. Models, all c64e64: a sparse
// 1,000-variable QUBO of about 3 terms per variable, the complete-graph
// max-cut K_200, and a 1,000-variable model of degree 4 with negated
// literals.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/search_kernel_emulated.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "vexo/device_model_image.hpp"
#include "vexo/thread_rng.hpp"

namespace {

using namespace vexo::kiln;
using C = int64_t;
using E = int64_t;

// Per-degree tables of a model: table d - 1 holds the terms of degree d.
struct Tables {
  uint32_t n = 0;
  E constant = 0;
  std::vector<std::vector<uint32_t>> lits;
  std::vector<std::vector<C>> coeffs;

  void add(std::vector<uint32_t> term, C c) {
    const size_t d = term.size();
    if (lits.size() < d) {
      lits.resize(d);
      coeffs.resize(d);
    }
    lits[d - 1].insert(lits[d - 1].end(), term.begin(), term.end());
    coeffs[d - 1].push_back(c);
  }
};

// `terms` random terms of degree 2 .. max_degree over n variables (distinct
// variables per term, each literal negated with probability `negated`),
// plus a linear term per variable; coefficients in [-5, 5] without 0.
Tables random_model(uint32_t n, uint32_t terms, uint32_t max_degree, double negated, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Tables t;
  t.n = n;
  auto coeff = [&] {
    const C c = static_cast<C>(rng() % 10) - 5;
    return c >= 0 ? c + 1 : c;
  };
  for (uint32_t v = 0; v < n; ++v) t.add({v}, coeff());
  std::bernoulli_distribution neg(negated);
  for (uint32_t k = 0; k < terms; ++k) {
    const uint32_t degree = 2 + static_cast<uint32_t>(rng() % (max_degree - 1));
    std::vector<uint32_t> term;
    while (term.size() < degree) {
      const uint32_t v = static_cast<uint32_t>(rng() % n);
      bool seen = false;
      for (uint32_t l : term) seen = seen || (l & vexo::kVarMask) == v;
      if (!seen) term.push_back(v | (neg(rng) ? vexo::kNegatedBit : 0u));
    }
    t.add(term, coeff());
  }
  return t;
}

// Max-cut of K_n: -(n - 1) x_i per vertex and 2 x_i x_j per pair.
Tables complete_maxcut(uint32_t n) {
  Tables t;
  t.n = n;
  for (uint32_t i = 0; i < n; ++i) t.add({i}, -static_cast<C>(n - 1));
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) t.add({i, j}, 2);
  return t;
}

Tables model_of(int64_t which) {
  switch (which) {
    case 0: return random_model(1000, 1500, 2, 0.0, 7);  // 3 entries of degree 2 per variable
    case 1: return complete_maxcut(200);
    default: return random_model(1000, 1000, 4, 0.3, 11);
  }
}

// One block over `targets` random targets of pool 0; the block stops when
// every target has its result.
void BM_KilnKernel(benchmark::State& state) {
  const Tables tables = model_of(state.range(0));
  const uint32_t n = tables.n;
  const uint32_t w = (n + 63) / 64;
  const uint32_t degrees = static_cast<uint32_t>(tables.lits.size());
  std::vector<uint32_t> counts;
  std::vector<const uint32_t*> lits;
  std::vector<const C*> coeffs;
  for (uint32_t d = 0; d < degrees; ++d) {
    counts.push_back(static_cast<uint32_t>(tables.coeffs[d].size()));
    lits.push_back(tables.lits[d].data());
    coeffs.push_back(tables.coeffs[d].data());
  }
  const vexo::DeltaModel<C, E> model(n, degrees, &tables.constant, counts.data(), lits.data(), coeffs.data());

  constexpr uint32_t kThreads = 64;
  constexpr uint32_t kTargets = 4;
  vexo::device::EmulatedRuntime rt({vexo::device::EmulatedDevice::small("bench")});
  vexo::device::StreamHandle stream = nullptr;
  rt.stream_create_non_blocking(&stream);
  vexo::DeviceDeltaModel<C, E> device_model = vexo::DeviceDeltaModel<C, E>::create(rt, model, stream);
  const WorkSpaceShape shape{1, kThreads, n, w, 1, kTargets, kTargets};

  std::mt19937_64 rng(99);
  // The blocks' generator states come from this thread's generator: seeded, so
  // runs repeat.
  vexo::seed_thread_rng_for_testing(0, 42);
  uint64_t flips = 0;
  uint64_t reads = 0;
  double seconds = 0;
  for (auto _ : state) {
    BlockWorkSpace<C, E> ws;
    ws.create(rt, device_model, stream, shape);
    for (uint32_t s = 0; s < kTargets; ++s) {
      HostToDeviceAttr a{};
      a.id = s + 1;
      a.mode = s & 1;
      ws.targets.targets[s] = a;
      for (uint32_t i = 0; i < w; ++i) ws.targets.target_words[uint64_t{s} * w + i] = rng();
    }
    *ws.targets.produced = kTargets;
    DeviceVars vars{};
    vars.var_count = n;
    vars.size64 = w;
    vars.solpool_per_device = 1;
    vars.slots_per_pool = kTargets;
    vars.slots_total = kTargets;
    vars.multiprocessor_count = 1;
    vars.max_threads_per_multiprocessor = kThreads;

    const uint64_t reads_before = vexo::device::emulated_read_count().load();
    std::thread stopper([&] {
      while (std::atomic_ref<uint64_t>(ws.results.stamps[kTargets - 1]).load() < kTargets) std::this_thread::yield();
      std::atomic_ref<uint32_t>(ws.control[BlockWorkSpace<C, E>::kTerminateWord]).store(1);
    });
    const auto t0 = std::chrono::steady_clock::now();
    vexo::device::emulate_grid(vexo::device::LaunchShape{1, kThreads, 0}, 1,
                               [&](vexo::device::EmuThread& thread) { emulated_search_kernel(thread, vars, ws); });
    const auto t1 = std::chrono::steady_clock::now();
    stopper.join();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    flips += *ws.flip_counter;
    reads += vexo::device::emulated_read_count().load() - reads_before;
    ws.destroy(rt);
  }
  device_model.destroy(rt);
  rt.stream_destroy(stream);
  state.counters["reads_per_flip"] = static_cast<double>(reads) / static_cast<double>(flips);
  state.counters["flips_per_s_block"] = static_cast<double>(flips) / seconds;
  state.counters["flips"] = static_cast<double>(flips);
}

BENCHMARK(BM_KilnKernel)
    ->Name("kiln_kernel/c64e64")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("model")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
