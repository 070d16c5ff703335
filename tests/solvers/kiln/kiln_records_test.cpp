// The Kiln records and search state: best-solution record sizes, the
// callback slot, the device singleton without devices, the pools per
// device, the thread slot of a search, the published CPU best, and whole
// reads of a 128-bit energy while another thread writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_sol.hpp"
#include "solvers/vexo_kiln/kiln_sol_list.hpp"
#include "solvers/vexo_kiln/kiln_solver_impl.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "model_fixture.hpp"

namespace {

using namespace vexo::kiln;
using vexo::testing_support::RawModel;
using vexo::testing_support::Tables;

// The word count is ceil(n / 64): 64 needs 1 word, 65 needs 2, and 0 needs none.
TEST(KilnSol, WordCountFollowsVariableCountAndAllCellsStartAtZero) {
  struct Case {
    uint32_t n;
    uint32_t words;
  } cases[] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    KilnSol<__int128> sol(c.n);
    EXPECT_EQ(sol.var_count, c.n);
    EXPECT_EQ(sol.word_count, c.words);
    EXPECT_EQ(sol.words, std::vector<uint64_t>(c.words, 0));
    EXPECT_EQ(sol.energy, 0);
    EXPECT_EQ(sol.id, 0u);
    EXPECT_EQ(sol.tts, 0.0);
    EXPECT_EQ(sol.popcount, 0u);
    EXPECT_EQ(sol.aux, 0u);
  }
}

// at() checks its index, so the index equal to the size, 1 here, throws.
TEST(KilnSolList, IndexAtCountIsOutOfRange) {
  KilnSolList<int64_t> list;
  list.entries.push_back({-3, 0.5, {1}});
  EXPECT_EQ(list.at(0).energy, -3);
  EXPECT_THROW(list.at(1), std::out_of_range);
}

// Two callbacks at different addresses, so pointer identity shows which one is registered.
double callback_a(void*, const void*, const uint64_t*, int32_t, double) { return 1.0; }
double callback_b(void*, const void*, const uint64_t*, int32_t, double) { return 2.0; }

// The slot is shared across the process and is left cleared for later tests.
TEST(KilnCallbackSlot, LatestRegistrationWinsAndNullClearsIt) {
  register_callback(&callback_a);
  register_callback(&callback_b);
  EXPECT_EQ(registered_callback(), &callback_b);
  register_callback(nullptr);
  EXPECT_EQ(registered_callback(), nullptr);
}

// A kernel handle whose attribute query the emulated devices answer; it is
// never launched.
vexo::device::EmulatedLaunch never_launched(void**) { return {}; }
// A kernel with only its emulate hook set.
vexo::device::Kernel stand_in_kernel() {
  vexo::device::Kernel kernel;
  kernel.emulate = &never_launched;
  return kernel;
}

TEST(KilnInitImpl, WithoutDriverCountsNoDeviceAndRefusesDeviceQueries) {
  // A second instance() call returns the same object even though a new kernel is passed.
  KilnInitImpl& init = KilnInitImpl::instance(stand_in_kernel());
  EXPECT_EQ(&init, &KilnInitImpl::instance(stand_in_kernel()));
  EXPECT_EQ(init.device_count(), 0);
  EXPECT_THROW(init.device_prop(0), std::out_of_range);
  // A negative index is refused just like one past the count.
  EXPECT_THROW(init.device_prop(-1), std::out_of_range);
}

// Sixteen threads race on first use, eight per device. Exactly two property fetches in the
// runtime's call log means each device was fetched once.
TEST(KilnInitImpl, EachDevicesPropertiesAreFetchedOnceUnderConcurrentFirstUse) {
  using vexo::device::EmulatedDevice;
  vexo::device::EmulatedRuntime runtime({EmulatedDevice::small("first"), EmulatedDevice::small("second")});
  KilnInitImpl init(runtime, stand_in_kernel());
  ASSERT_EQ(init.device_count(), 2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] { EXPECT_EQ(init.device_prop(t % 2).name, t % 2 ? "second" : "first"); });
  }
  for (auto& t : threads) t.join();
  const auto calls = runtime.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "get_device_properties"), 2);
  EXPECT_THROW(init.device_prop(2), std::out_of_range);
}

// Constant 4, a -2 term on x0 and a 5 term on x1 * !x2, with kNegatedBit marking the negated
// literal.
RawModel small_model() {
  RawModel m;
  m.n = 3;
  m.constant = 4;
  m.tables.resize(2);
  m.tables[0].push_back({{0}, -2});
  m.tables[1].push_back({{1, 2 | vexo::kNegatedBit}, 5});
  return m;
}

TEST(KilnSolverImpl, HoldsTheModelsCornerEnergiesAndNoFlips) {
  const RawModel raw = small_model();
  Tables<int64_t, int64_t> t(raw);
  int owner = 0;
  // The owner, 2 devices, the variable count and the 2 tables, then the table arrays.
  KilnSolverImpl<int64_t, int64_t> solver(&owner, 2, t.n, 2, &t.constant, t.counts.data(), t.lits.data(),
                                          t.coeffs.data());
  EXPECT_EQ(solver.owner(), &owner);
  EXPECT_EQ(solver.devices(), 2u);
  EXPECT_EQ(solver.zero_energy(), 4);      // only x1 * !x2 could count, and x1 = 0
  EXPECT_EQ(solver.ones_energy(), 4 - 2);  // !x2 is false
  EXPECT_EQ(solver.flip_count(), 0u);
}

// With option 0 the count is ceil(8 / devices) and at least 1: 3 devices give 3, 7 give 2 and 16
// give 1. Any non-zero option is used as given.
TEST(GlobalVars, PoolsPerDeviceReachEightUnlessTheOptionSaysOtherwise) {
  struct Case {
    uint32_t option;
    uint32_t devices;
    uint32_t pools;
  } cases[] = {{0, 1, 8}, {0, 2, 4}, {0, 3, 3}, {0, 7, 2}, {0, 8, 1}, {0, 16, 1}, {5, 2, 5}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.option << " " << c.devices);
    EXPECT_EQ((GlobalVars<int32_t, int64_t>::pools_per_device_for(c.option, c.devices)), c.pools);
  }
}

TEST(GlobalVars, ScopeFillsOnlyTheCallingThreadsSlotAndEmptiesItAtTheEnd) {
  using Vars = GlobalVars<int64_t, int64_t>;
  const RawModel raw = small_model();
  Tables<int64_t, int64_t> t(raw);
  auto model = std::make_unique<vexo::DeltaModel<int64_t, int64_t>>(t.n, 2, &t.constant, t.counts.data(),
                                                                    t.lits.data(), t.coeffs.data());
  auto vars = std::make_shared<Vars>(nullptr, *model, 3, 0, 1);
  EXPECT_EQ(vars->total_pools, 9u);
  {
    GlobalVarsScope<int64_t, int64_t> scope(vars);
    EXPECT_EQ(Vars::instance(), vars);
    // Pre-set to vars, so a null result proves the other thread's instance() was read and that the
    // slot is per thread.
    std::shared_ptr<Vars> seen_elsewhere = vars;
    std::thread([&] { seen_elsewhere = Vars::instance(); }).join();
    EXPECT_EQ(seen_elsewhere, nullptr);
  }
  EXPECT_EQ(Vars::instance(), nullptr);
  // After the scope ends, the test holds the only reference.
  EXPECT_EQ(vars.use_count(), 1);
  // The model is freed first, yet var_count still answers 3, so vars does not read it through the
  // model.
  model.reset();
  EXPECT_EQ(vars->var_count(), 3u);
}

TEST(PublishedCpuBest, IsSetForTheScopeOnly) {
  // A tracker for 70 variables, starting at energy 5.
  auto tracker = std::make_shared<BestSolTracker<int32_t>>(70, 5, std::vector<uint64_t>{}, 0.0);
  EXPECT_EQ(PublishedCpuBest<int32_t>::instance().get(), nullptr);
  {
    PublishedCpuBestScope<int32_t> scope(tracker);
    EXPECT_EQ(PublishedCpuBest<int32_t>::instance().get(), tracker);
  }
  EXPECT_EQ(PublishedCpuBest<int32_t>::instance().get(), nullptr);
}

TEST(BestSolTracker, TakesOnlyStrictlyLowerEnergies) {
  BestSolTracker<int64_t> tracker(70, 5, {}, vexo::time().second);
  // 70 variables need 2 words, which start at zero.
  EXPECT_EQ(tracker.bits(), std::vector<uint64_t>(2, 0));
  const uint64_t a[2] = {1, 2};
  const uint64_t b[2] = {3, 4};
  // An offer equal to the current energy is refused; only a strictly lower one is taken. That is
  // why the second 4, carried by b, leaves a's bits in place.
  EXPECT_FALSE(tracker.offer(5, a).first);
  const auto [took, tts] = tracker.offer(4, a);
  EXPECT_TRUE(took);
  EXPECT_GE(tts, 0.0);
  EXPECT_FALSE(tracker.offer(4, b).first);
  EXPECT_EQ(tracker.energy(), 4);
  EXPECT_EQ(tracker.energy_snapshot(), 4);
  EXPECT_EQ(tracker.bits(), (std::vector<uint64_t>{1, 2}));
}

// Every value written has equal halves; a torn read would show two
// different halves.
TEST(EnergySnapshot, A128BitEnergyIsNeverReadTorn) {
  // Four readers check every load while the main thread stores 200000 values, each with equal
  // halves.
  EnergySnapshot<__int128> snap(0);
  std::atomic<bool> done{false};
  std::atomic<uint64_t> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const auto u = static_cast<unsigned __int128>(snap.load());
        if (static_cast<uint64_t>(u) != static_cast<uint64_t>(u >> 64)) torn.fetch_add(1);
      }
    });
  }
  for (uint64_t i = 1; i <= 200000; ++i) {
    // half changes with i, so consecutive stores differ in both halves.
    const uint64_t half = i * 0x9E3779B97F4A7C15ull;
    snap.store(static_cast<__int128>((static_cast<unsigned __int128>(half) << 64) | half));
  }
  // Set only after all stores, so the readers run for the whole write loop.
  done.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0u);
}

}  // namespace
