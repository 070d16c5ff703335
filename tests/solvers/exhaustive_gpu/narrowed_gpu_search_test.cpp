// The cppint build's GPU side on emulated devices: a solver over unbounded
// tables narrows to a fixed-width engine and shares its best-only searches
// with that engine's context, and the build's own context entries run the
// narrowed context with the caller's unbounded cell, hook and target. The
// energies that come back are the brute-force optimum, exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "emulated_search_device.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_narrowing_solver.hpp"
#include "solvers/vexo_exhaustive/excuda_narrowing.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_emulation.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "within_seconds.hpp"

namespace vexo::testing_support {
namespace {

device::EmulatedRuntime* engine_runtime = nullptr;
// Steps per thread and launch of the engines' contexts: short slices keep
// the emulated launches of long walks quick.
constexpr uint32_t kEngineSliceBits = 10;

// An engine's context entries on the emulated devices of engine_runtime.
template <class C, class E>
struct EmulatedEngine {
  using Ctx = exhaustive_cuda::ExcudaCtx<C, E>;
  using Hook = exhaustive::GpuResultHook<E>;
  using Cell = exhaustive::SharedBestCell<E>;
  static const device::Kernel& kernel() {
    static const device::Kernel k = exhaustive_cuda::exhaustive_search_kernel_emulated<C, E>();
    return k;
  }
  static int available() { return 1; }
  static Ctx* ctx_create(unsigned n, unsigned degree_count, const E* constant, const uint32_t* term_counts,
                         const uint32_t* const* literals, const C* const* coeffs, const uint32_t* order,
                         unsigned order_length) {
    auto ctx = exhaustive_cuda::excuda_ctx_create<C, E>(*engine_runtime, kernel(), n, degree_count, constant,
                                                        term_counts, literals, coeffs, order, order_length);
    if (ctx) ctx->walk_slice_bits = kEngineSliceBits;
    return ctx.release();
  }
  static void ctx_destroy(Ctx* ctx) { delete ctx; }
  static void ctx_run_entry(Ctx* ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                            Cell* shared_best, Hook hook, void* data, E target) {
    exhaustive_cuda::ctx_run(*ctx, chunk_count, prefix_bits, counter, shared_best, hook, data, target);
  }
};

using Engines = exhaustive::FullscanEngineList<exhaustive::FullscanEngine<int64_t, int64_t>>;

// A model with coefficients near 2^40 (18 variables unless said): the
// 64-bit engine holds it.
RawModel wide_model(uint64_t seed, const energy_t& scale, uint32_t n = 18) {
  std::mt19937_64 rng(seed);
  RawModel raw = random_model(rng, n, 3, 9, 14);
  for (auto& table : raw.tables)
    for (auto& t : table) t.coeff = t.coeff * scale + static_cast<int>(rng() % 7);
  return raw;
}

energy_t brute_force(const RawModel& raw) {
  const MaskModel mm(raw);
  __int128 best = mm.energy_as<__int128>(0);
  for (uint64_t a = 1; a < (uint64_t{1} << raw.n); ++a) best = std::min(best, mm.energy_as<__int128>(a));
  return widen_integer<__int128>(best);
}

// Emulated devices for the engines, and a model the 64-bit engine holds
// with its unbounded tables and brute-force optimum.
struct NarrowedGpuSearch : ::testing::Test {
  NarrowedGpuSearch() { engine_runtime = &runtime; }
  ~NarrowedGpuSearch() override { engine_runtime = nullptr; }

  device::EmulatedRuntime runtime{
      std::vector<device::EmulatedDevice>{device::EmulatedDevice::small("emulated", 2)}};
  const RawModel raw = wide_model(0x64, energy_t(1) << 40);
  const energy_t best = brute_force(raw);
  const Tables<energy_t, energy_t> t{raw};
  const uint32_t D = static_cast<uint32_t>(t.counts.size());
};

TEST_F(NarrowedGpuSearch, SolverSharesItsSearchWithTheEnginesDevices) {
  exhaustive::ExhaustiveNarrowingSolver<Engines, EmulatedEngine> solver(nullptr, t.n, D, &t.constant,
                                                                         t.counts.data(), t.lits.data(),
                                                                         t.coeffs.data(), -1);
  EXPECT_EQ(solver.search_bits(), 64);
  ASSERT_NE(solver.gpu_ctx(), nullptr);
  uint32_t n = t.n;
  uint32_t w = 1;
  abi_bigint energy;
  uint64_t word = 0;
  double tts = 0;
  OutRecord<abi_bigint> rec{&n, &w, &energy, &word, &tts};
  const KeyValue params[] = {{nullptr, nullptr}};
  const size_t calls_before = runtime.calls().size();
  EXPECT_EQ(solver.search(&rec, params), nullptr);
  EXPECT_GT(runtime.calls().size(), calls_before) << "the search went through the devices' driver";
  EXPECT_EQ(to_energy(energy), best);
  EXPECT_EQ(raw.energy({word}), best);
  std::free(energy.limbs);
}

TEST_F(NarrowedGpuSearch, ContextEntriesWidenWhatTheDevicesReport) {
  using Narrowing = exhaustive_cuda::ExcudaNarrowing<Engines, EmulatedEngine>;
  Narrowing::Ctx* ctx = Narrowing::ctx_create(t.n, D, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(),
                                              nullptr, 0);
  ASSERT_NE(ctx, nullptr);

  struct Hand {
    energy_t best = energy_t(1) << 200;
    uint64_t word = 0;
  } hand;
  const auto hook = [](energy_t e, const uint64_t* words, uint32_t, void* data) {
    auto* h = static_cast<Hand*>(data);
    EXPECT_LT(e, h->best) << "improvements are strict";
    h->best = e;
    h->word = words[0];
  };
  // The cell starts above every energy and the target below every energy:
  // both lie outside the engine's width and are clamped to its range.
  std::atomic<uint32_t> counter{0};
  exhaustive::SharedBestCell<energy_t> cell(energy_t(1) << 200);
  Narrowing::ctx_run_entry(ctx, 256, 8, &counter, &cell, hook, &hand, -(energy_t(1) << 200));
  EXPECT_GE(counter.load(), 256u) << "the devices took every chunk";
  EXPECT_EQ(hand.best, best);
  EXPECT_EQ(raw.energy({hand.word}), best);
  EXPECT_EQ(cell.load(), best) << "what the devices found reaches the caller's cell";
  Narrowing::ctx_destroy(ctx);

  // A model no engine holds gets no context.
  const RawModel huge = wide_model(0x66, energy_t(1) << 100);
  const Tables<energy_t, energy_t> th(huge);
  EXPECT_EQ(Narrowing::ctx_create(th.n, D, &th.constant, th.counts.data(), th.lits.data(), th.coeffs.data(),
                                  nullptr, 0),
            nullptr);
}

// The caller's CPU threads share the unbounded cell with the engine's
// devices: a target they meet (here the hook lowers the cell to it at the
// devices' first report, as a CPU thread would) ends the devices' walks of
// 2^30 steps per thread at their next stop test.
TEST_F(NarrowedGpuSearch, ContextEntriesStopWhenTheCallersCellMeetsTheTarget) {
  using Narrowing = exhaustive_cuda::ExcudaNarrowing<Engines, EmulatedEngine>;
  const RawModel big = wide_model(0x44, energy_t(1) << 40, 44);
  const Tables<energy_t, energy_t> tb(big);
  Narrowing::Ctx* ctx = Narrowing::ctx_create(tb.n, static_cast<uint32_t>(tb.counts.size()), &tb.constant,
                                              tb.counts.data(), tb.lits.data(), tb.coeffs.data(), nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  // Below every energy of the model: only the caller's cell can meet it.
  const energy_t target = -(energy_t(1) << 60);
  exhaustive::SharedBestCell<energy_t> cell(energy_t(1) << 200);
  struct Hand {
    exhaustive::SharedBestCell<energy_t>* cell;
    energy_t target;
    int reports = 0;
    energy_t best;
    uint64_t word = 0;
  } hand{&cell, target};
  const auto hook = [](energy_t e, const uint64_t* words, uint32_t, void* data) {
    auto* h = static_cast<Hand*>(data);
    if (h->reports++ == 0) h->cell->store(h->target);
    h->best = e;
    h->word = words[0];
  };
  std::atomic<uint32_t> counter{0};
  within_seconds(600, "the devices walked on after the caller's cell met the target", [&] {
    Narrowing::ctx_run_entry(ctx, 256, 8, &counter, &cell, hook, &hand, target);
  });
  EXPECT_GE(hand.reports, 1);
  EXPECT_EQ(big.energy({hand.word}), hand.best);
  EXPECT_EQ(cell.load(), target);
  EXPECT_GE(counter.load(), 256u) << "the stop moves the counter to the end";
  Narrowing::ctx_destroy(ctx);
}

}  // namespace
}  // namespace vexo::testing_support
