// The Kiln GPU search end to end on emulated devices: the real device set-up,
// driver, host loops and search kernel (its body run by the CPU emulation)
// on one to three devices, some keeping fewer blocks resident than the
// launch has. Results are checked against brute force and every reported
// energy is recomputed from its words by the test's own evaluator; the
// searches stop by target, time limit, phase limit or failure; injected
// runtime failures take the CUDA error path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "at_limit_models.hpp"
#include "kiln_test_support.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/kiln_gpu_entries.hpp"
#include "solvers/vexo_kiln/search_kernel_emulated.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "vexo/device/no_device_runtime.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"

namespace {

using namespace vexo::kiln;
using namespace vexo::kiln::testing;
using vexo::device::EmulatedDevice;
using vexo::device::EmulatedRuntime;

// Devices of 128 threads on one multiprocessor: a launch of 3 blocks of 64
// threads keeps only 2 of them resident.
std::vector<EmulatedDevice> devices(uint32_t count) {
  std::vector<EmulatedDevice> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(EmulatedDevice::small("emulated " + std::to_string(i)));
  return out;
}

// Parameter pairs ended by a null key.
class Pairs {
 public:
  Pairs(std::initializer_list<std::pair<std::string, std::string>> pairs) : text_(pairs) {
    for (const auto& [k, v] : text_) kv_.push_back({k.c_str(), v.c_str()});
    kv_.push_back({nullptr, nullptr});
  }
  void set(const std::string& key, const std::string& value) {
    text_.emplace_back(key, value);
    kv_.clear();
    for (const auto& [k, v] : text_) kv_.push_back({k.c_str(), v.c_str()});
    kv_.push_back({nullptr, nullptr});
  }
  const vexo::KeyValue* get() const { return kv_.data(); }

 private:
  std::vector<std::pair<std::string, std::string>> text_;
  std::vector<vexo::KeyValue> kv_;
};

// Yields instead of sleeping between polls, so the tests stay quick.
void yield_sleep(uint32_t) { std::this_thread::yield(); }

template <class C, class E>
struct Rig {
  Rig(const RawModel& raw, uint32_t device_count, uint32_t use = 0)
      : Rig(raw, devices(device_count), use) {}
  Rig(const RawModel& raw, std::vector<EmulatedDevice> present, uint32_t use = 0)
      : raw(raw), tables(raw), rt(std::move(present)), init(rt, emulated_search_kernel_ref<C, E>()),
        solver(create_gpu_solver<C, E>(rt, init, &owner, tables.n, static_cast<uint32_t>(tables.counts.size()),
                                       &tables.constant, tables.counts.empty() ? nullptr : tables.counts.data(),
                                       tables.lits.empty() ? nullptr : tables.lits.data(),
                                       tables.coeffs.empty() ? nullptr : tables.coeffs.data(), use)) {}
  ~Rig() { destroy_gpu_solver(rt, solver); }

  GpuSearchEnv env() { return GpuSearchEnv{rt, emulated_search_kernel_ref<C, E>(), init, &yield_sleep}; }

  // One search; the out-record's words and energy are returned.
  struct Result {
    vexo::energy_t energy;
    std::vector<uint64_t> words;
    double tts;
    std::unique_ptr<KilnSolList<E>> list;
  };
  Result search(const Pairs& params) {
    Result r;
    r.words.assign(vexo::solution_word_count(raw.n), 0);
    KilnOutRecord<E> out{};
    out.words = r.words.data();
    r.list.reset(gpu_solver_search(env(), *solver, out, raw.n, params.get()));
    r.energy = to_big(out.energy);
    r.tts = out.tts;
    return r;
  }

  int owner = 0;
  RawModel raw;
  Tables<C, E> tables;
  EmulatedRuntime rt;
  KilnInitImpl init;
  KilnSolverImpl<C, E>* solver;
};

// Small launches keep the emulated kernels cheap.
Pairs small_launch(const std::string& blocks, const std::string& threads) {
  return Pairs{{"block_count", blocks}, {"thread_count", threads}, {"cpu_enable", "0"}, {"time_limit", "30"}};
}

template <class V>
class GpuSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(GpuSearchTest, KilnVariants, VariantNames);

// Random models up to 16 variables with terms up to degree 4, on one to
// three devices: the search stops at the brute-force optimum (its target)
// and reports words whose energy is the reported one.
TYPED_TEST(GpuSearchTest, ReachesTheBruteForceOptimumOnOneToThreeDevices) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 20261213;
  std::mt19937_64 rng(seed);
  struct Case {
    uint32_t n;
    uint32_t degrees;
    uint32_t devices;
    const char* blocks;
    const char* threads;
  };
  const Case cases[] = {{1, 1, 1, "1", "1"},    {5, 2, 1, "2", "4"},    {9, 3, 2, "2", "8"},
                        {12, 4, 3, "3", "64"},  {16, 2, 2, "3", "16"},  {16, 3, 1, "1", "33"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(c.n) + " devices " +
                 std::to_string(c.devices));
    const RawModel raw = random_model(rng, c.n, c.degrees, 9, 3 * c.n);
    const vexo::energy_t optimum = brute_force_min(raw);
    Rig<C, E> rig(raw, c.devices);
    Pairs params = small_launch(c.blocks, c.threads);
    params.set("target_energy", optimum.str());
    params.set("topk_sols", "5");
    const auto r = rig.search(params);
    EXPECT_EQ(r.energy, optimum);
    EXPECT_EQ(raw.energy(r.words), r.energy);
    ASSERT_NE(r.list, nullptr);
    for (const auto& e : r.list->entries) {
      EXPECT_EQ(raw.energy(e.words), to_big(e.energy));
      for (size_t i = 0; i < e.words.size(); ++i) {
        const uint32_t rest = c.n - 64 * static_cast<uint32_t>(i);
        if (rest < 64) {
          EXPECT_EQ(e.words[i] >> rest, 0u) << "bits at and above n";
        }
      }
    }
    EXPECT_GT(rig.solver->flip_count(), 0u);
  }
}

// A planted instance larger than brute force can check: x_i = p_i is the
// unique optimum of sum (x_i XOR p_i) plus a chain rewarding agreement
// with the plant.
RawModel planted(std::mt19937_64& rng, uint32_t n, std::vector<uint64_t>& plant, vexo::energy_t& optimum) {
  RawModel m;
  m.n = n;
  m.tables.resize(3);
  plant.assign((n + 63) / 64, 0);
  for (uint32_t v = 0; v < n; ++v) {
    if (rng() & 1) plant[v / 64] |= uint64_t{1} << (v % 64);
  }
  const auto lit = [&](uint32_t v, bool agree) {
    const bool one = (plant[v / 64] >> (v % 64)) & 1;
    return (one == agree) ? v : (v | vexo::kNegatedBit);
  };
  optimum = 0;
  for (uint32_t v = 0; v < n; ++v) m.tables[0].push_back({{lit(v, false)}, 2});
  for (uint32_t v = 0; v + 1 < n; ++v) {
    m.tables[1].push_back({{lit(v, true), lit(v + 1, true)}, -3});
    optimum -= 3;
  }
  for (uint32_t v = 0; v + 2 < n; v += 3) {
    m.tables[2].push_back({{lit(v, true), lit(v + 1, true), lit(v + 2, true)}, -1});
    optimum -= 1;
  }
  return m;
}

TYPED_TEST(GpuSearchTest, ReachesThePlantedOptimumOfLargerModels) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 7;
  std::mt19937_64 rng(seed);
  for (uint32_t n : {70u, 130u}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(n));
    std::vector<uint64_t> plant;
    vexo::energy_t optimum;
    const RawModel raw = planted(rng, n, plant, optimum);
    ASSERT_EQ(raw.energy(plant), optimum);
    Rig<C, E> rig(raw, 2);
    Pairs params = small_launch("2", "32");
    params.set("target_energy", optimum.str());
    const auto r = rig.search(params);
    EXPECT_EQ(r.energy, optimum);
    EXPECT_EQ(r.words, plant);
  }
}

// The kernel keeps every variable's flip gain and updates only those a flip
// changes. After every flip of every block, each kept gain must equal
// energy(x with v flipped) - energy(x) of the test's own evaluator (modulo
// 2^bits, in which a gain may wrap), and the kept energy that of x.
struct GainAudit {
  const RawModel* raw = nullptr;
  std::mutex mutex;
  uint64_t states = 0;
  uint64_t wrong = 0;
  std::string first_wrong;
};
GainAudit* g_audit = nullptr;

template <class C, class E>
void audit_kept_gains(const KeptGains<C, E>& kept) {
  const RawModel& raw = *g_audit->raw;
  std::vector<uint64_t> x(kept.words, kept.words + (kept.var_count + 63) / 64);
  const vexo::energy_t e = raw.energy(x);
  std::string wrong;
  if (to_big(kept.energy) != e) wrong = "energy " + to_big(kept.energy).str() + " for " + e.str();
  for (uint32_t v = 0; v < kept.var_count && wrong.empty(); ++v) {
    flip_bit(x, v);
    const vexo::energy_t gain = raw.energy(x) - e;
    flip_bit(x, v);
    if (!same_gain(kept.gains[v], gain)) {
      wrong = "gain of " + std::to_string(v) + ": " + to_big(kept.gains[v]).str() + " for " + gain.str();
    }
  }
  std::lock_guard<std::mutex> lock(g_audit->mutex);
  ++g_audit->states;
  if (!wrong.empty() && g_audit->wrong++ == 0) g_audit->first_wrong = wrong;
}

TYPED_TEST(GpuSearchTest, KeepsEveryGainEqualToTheModelsAfterEveryFlip) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 4242;
  std::mt19937_64 rng(seed);
  struct Case {
    uint32_t n;
    uint32_t degrees;
    uint32_t terms;
    const char* threads;
  };
  // Fewer threads than variables, more, and a partial warp.
  const Case cases[] = {{14, 2, 40, "4"}, {13, 4, 45, "64"}, {16, 3, 50, "33"}, {11, 4, 60, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(c.n) + " degree " + std::to_string(c.degrees));
    const RawModel raw = random_model(rng, c.n, c.degrees, 9, c.terms);
    GainAudit audit;
    audit.raw = &raw;
    g_audit = &audit;
    kept_gains_inspector<C, E>.store(&audit_kept_gains<C, E>);
    {
      Rig<C, E> rig(raw, 1);
      Pairs params = small_launch("2", c.threads);
      params.set("target_energy", brute_force_min(raw).str());
      const auto r = rig.search(params);
      EXPECT_EQ(raw.energy(r.words), r.energy);
    }
    kept_gains_inspector<C, E>.store(nullptr);
    g_audit = nullptr;
    EXPECT_GT(audit.states, 1u);

    EXPECT_EQ(audit.wrong, 0u) << audit.first_wrong;
  }
}

// Energies that fill E while x0's flip gain needs one bit more: every
// descent must end and every move compare exact energies, so the walks get
// the y's over their hill and the search stops at the optimum with every
// kept gain right modulo 2^bits. A descent that trusted a wrapped gain would
// flip x0 until the time limit and report its target's y's and z's.
TYPED_TEST(GpuSearchTest, ReachesTheOptimumWhenFlipGainsLeaveE) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const vexo::energy_t optimum = brute_force_min(c.model);
    GainAudit audit;
    audit.raw = &c.model;
    g_audit = &audit;
    kept_gains_inspector<C, E>.store(&audit_kept_gains<C, E>);
    {
      Rig<C, E> rig(c.model, 1);
      const Pairs params{{"block_count", "2"},
                         {"thread_count", "8"},
                         {"cpu_enable", "0"},
                         {"time_limit", "60"},
                         {"target_energy", optimum.str()}};
      const auto r = rig.search(params);
      EXPECT_EQ(r.energy, optimum);
      EXPECT_EQ(c.model.energy(r.words), r.energy);
    }
    kept_gains_inspector<C, E>.store(nullptr);
    g_audit = nullptr;
    EXPECT_EQ(audit.wrong, 0u) << audit.first_wrong;
  }
}

using E64 = int64_t;
using GpuRig = Rig<int64_t, int64_t>;

RawModel small_random(uint64_t seed, uint32_t n) {
  std::mt19937_64 rng(seed);
  return random_model(rng, n, 3, 9, 2 * n);
}

// Without a target the search ends by the kernel's time limit or by the
// phase limit, as each device's closing line says; whatever is reported is
// the true energy of its words, never better than the optimum. What the
// devices report before the end depends on the load, so only that is
// checked, not how much they report.
TEST(GpuSearchStops, OnTheTimeLimitAndOnThePhaseLimit) {
  const RawModel raw = small_random(11, 14);
  const vexo::energy_t optimum = brute_force_min(raw);
  GpuRig rig(raw, 2);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    const char* ended_by;
  } cases[] = {
      {"the kernel's time limit", {{"time_limit", "0.2"}}, "kernel_terminated=1 host_terminated=0"},
      {"the phase limit", {{"phase_duration", "0.05"}, {"max_phases", "2"}}, "host_terminated=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pairs params = small_launch("3", "16");
    params.set("topk_sols", "0");
    params.set("verbose", "1");
    for (const auto& [key, value] : c.params) params.set(key, value);
    ::testing::internal::CaptureStdout();
    const auto r = rig.search(params);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(raw.energy(r.words), r.energy);
    EXPECT_GE(r.energy, optimum);
    if (r.list != nullptr) {
      for (const auto& e : r.list->entries) EXPECT_EQ(raw.energy(e.words), to_big(e.energy));
    }
    size_t lines = 0;
    for (size_t at = out.find("Host loop finished:"); at != std::string::npos;
         at = out.find("Host loop finished:", at + 1)) {
      ++lines;
      const std::string line = out.substr(at, out.find('\n', at) - at);
      EXPECT_NE(line.find(c.ended_by), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 2u) << out;
  }
}

// With the CPU search beside the devices the result is still exact, and a
// target the CPU search reaches stops the devices.
TEST(GpuSearchStops, WithTheCpuSearchBeside) {
  const RawModel raw = small_random(12, 15);
  const vexo::energy_t optimum = brute_force_min(raw);
  GpuRig rig(raw, 1);
  Pairs params{{"block_count", "1"}, {"thread_count", "8"}, {"cpu_thread_count", "2"},
               {"time_limit", "30"}, {"target_energy", optimum.str()}};
  const auto r = rig.search(params);
  EXPECT_EQ(r.energy, optimum);
  EXPECT_EQ(raw.energy(r.words), r.energy);
}

// A kernel that answers the first target only once the host loop has gone
// to sleep in its wait, with the all-ones words, and then ends: the loop
// sees the kernel ended before the result, so only the drain after the
// end can file it.
std::atomic<bool> g_host_waiting{false};
EmulatedRuntime* g_drain_runtime = nullptr;

void one_late_result(vexo::device::EmuThread& thread, DeviceVars vars, BlockWorkSpace<int64_t, int64_t> ws) {
  using D = vexo::device::EmuThread;
  if (thread.block_index() != 0 || thread.thread_index() != 0) return;
  while (D::load_acquire(ws.targets.produced) < 1 || !g_host_waiting.load()) std::this_thread::yield();
  D::atomic_cas(ws.targets.consumed, uint64_t{0}, uint64_t{1});
  for (uint32_t i = 0; i < vars.size64; ++i) {
    const uint32_t rest = vars.var_count - 64 * i;
    D::store_relaxed(ws.results.words + i, rest >= 64 ? ~uint64_t{0} : (uint64_t{1} << rest) - 1);
  }
  DeviceToHostAttr<int64_t> rec{};
  rec.id = 1;
  rec.energy = ws.model.energy_all_one;
  rec.popcount = vars.var_count;
  rec.ga_type = GAType::Init;
  uint64_t raw[sizeof(rec) / 8];
  std::memcpy(raw, &rec, sizeof(rec));
  for (size_t i = 0; i < sizeof(rec) / 8; ++i) D::store_relaxed(reinterpret_cast<uint64_t*>(ws.results.records) + i, raw[i]);
  D::fence();
  D::store_release(ws.results.stamps, uint64_t{1});
  D::atomic_add(ws.results.count, uint64_t{1});
}

// The host loop's wait: the first sleep lets the kernel answer and waits
// for the device to finish.
void sleep_until_the_device_ends(uint32_t) {
  g_host_waiting.store(true);
  g_drain_runtime->device_synchronize();
}

TEST(GpuSearch, AResultWrittenAsTheKernelEndsIsDrained) {
  const RawModel raw = small_random(20, 70);
  GpuRig rig(raw, 1);
  g_drain_runtime = &rig.rt;
  vexo::device::Kernel kernel;
  kernel.emulate = &vexo::device::emulated_entry<&one_late_result>;
  Pairs params = small_launch("1", "4");
  params.set("verbose", "1");
  std::vector<uint64_t> words(2, 0);
  KilnOutRecord<E64> out{};
  out.words = words.data();
  ::testing::internal::CaptureStdout();
  std::unique_ptr<KilnSolList<E64>> list(gpu_solver_search(
      GpuSearchEnv{rig.rt, kernel, rig.init, &sleep_until_the_device_ends}, *rig.solver, out, raw.n, params.get()));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Host loop finished: iterations=0 kernel_terminated=1"), std::string::npos) << printed;
  EXPECT_EQ(words, raw.corner(true));
  EXPECT_EQ(to_big(out.energy), raw.energy(raw.corner(true)));
}

// Every report a callback received: owner, event, energy, words given, time.
struct StartLog {
  std::vector<std::tuple<const void*, int32_t, int64_t, bool, double>> events;
};
StartLog* g_start_log = nullptr;

double log_events(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  g_start_log->events.emplace_back(owner, event, *static_cast<const int64_t*>(energy), words != nullptr, time);
  return 0.5;
}

// A model without variables gives its constant at once and leaves the
// devices alone, but its search still starts with the start event: the
// all-zero energy, no words and time 0.
TEST(GpuSearch, AModelWithoutVariablesReturnsTheConstantAfterTheStartEvent) {
  RawModel raw;
  raw.n = 0;
  raw.constant = -17;
  struct Case {
    const char* name;
    bool callback;
    bool list;
    const char* cpu_enable;
  } cases[] = {
      {"no callback", false, false, "1"},
      {"a callback", true, false, "1"},
      {"a callback and a list", true, true, "1"},
      {"a callback without the CPU search", true, false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuRig rig(raw, 1);
    const size_t device_calls = rig.rt.calls().size();
    StartLog log;
    g_start_log = &log;
    register_callback(c.callback ? &log_events : nullptr);
    Pairs params{{"time_limit", "30"}, {"cpu_enable", c.cpu_enable}};
    if (c.list) params.set("topk_sols", "2");
    const auto r = rig.search(params);
    register_callback(nullptr);
    g_start_log = nullptr;
    EXPECT_EQ(r.energy, vexo::energy_t(-17));
    EXPECT_EQ(r.tts, 0.0);
    ASSERT_EQ(r.list != nullptr, c.list);
    if (c.list) {
      ASSERT_EQ(r.list->entries.size(), 1u);
      EXPECT_EQ(r.list->entries[0].energy, -17);
      EXPECT_TRUE(r.list->entries[0].words.empty());
    }
    using Event = std::tuple<const void*, int32_t, int64_t, bool, double>;
    const std::vector<Event> expected =
        c.callback ? std::vector<Event>{{&rig.owner, kEventStart, -17, false, 0.0}} : std::vector<Event>{};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(rig.rt.calls().size(), device_calls);
  }
}

TEST(GpuSearch, AVariableCountOtherThanTheSolversIsRefused) {
  const RawModel raw = small_random(13, 6);
  GpuRig rig(raw, 1);
  std::vector<uint64_t> words(2, 0);
  KilnOutRecord<E64> out{};
  out.words = words.data();
  const Pairs params = small_launch("1", "4");
  EXPECT_THROW(gpu_solver_search(rig.env(), *rig.solver, out, 70, params.get()), std::invalid_argument);
  const Pairs bad{{"Time_limit", "5"}};
  EXPECT_THROW(gpu_solver_search(rig.env(), *rig.solver, out, 6, bad.get()), std::runtime_error);
  KilnSolList<E64> list;
  list.entries.push_back({3, 0.0, {1}});
  EXPECT_THROW(sol_list_get(list, 1, out, 6), std::out_of_range);
  EXPECT_THROW(sol_list_get(list, 0, out, 70), std::invalid_argument);
}

// A time that is not a finite number fails the search before any thread or
// device work starts; a search that took it would end at its target.
TEST(GpuSearch, TimesThatAreNotFiniteNumbersFailBeforeAnyDeviceWork) {
  const RawModel raw = small_random(22, 8);
  const std::string optimum = brute_force_min(raw).str();
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"time_limit", "nan"}, {"time_limit", "inf"}, {"phase_duration", "nan"}, {"phase_duration", "inf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    GpuRig rig(raw, 1);
    const size_t device_calls = rig.rt.calls().size();
    Pairs params = small_launch("1", "4");
    params.set("target_energy", optimum);
    params.set(c.key, c.value);
    EXPECT_THROW(rig.search(params), std::invalid_argument);
    EXPECT_EQ(rig.rt.calls().size(), device_calls);
  }
}

// A device with the thread limits of a real one: blocks of up to 1024
// threads, 2048 threads per multiprocessor.
EmulatedDevice full_device(const std::string& name) {
  EmulatedDevice d = EmulatedDevice::small(name);
  d.props.max_threads_per_multiprocessor = 2048;
  return d;
}

// A device whose largest launch stays cheap to emulate: blocks of up to 16
// threads, 32 threads per multiprocessor, grids of up to 4 blocks.
EmulatedDevice narrow_device(const std::string& name) {
  EmulatedDevice d = EmulatedDevice::small(name);
  d.props.max_threads_per_block = 16;
  d.props.max_threads_per_multiprocessor = 32;
  d.props.max_grid_size = 4;
  return d;
}

// A thread_count or block_count that a device of the solver cannot run is
// the caller's error: std::invalid_argument naming the key, raised before
// any device work of the search (only property queries reach the runtime),
// on every device (the second one's limits refuse what the first takes).
// The largest launch a device takes still runs, to the optimum. Values
// read as stored: "-1" is 4294967295.
TEST(GpuSearch, ALaunchTheDevicesCannotRunIsRefusedByNameBeforeAnyDeviceWork) {
  const RawModel raw = small_random(24, 6);
  const vexo::energy_t optimum = brute_force_min(raw);
  struct Case {
    const char* name;
    std::vector<EmulatedDevice> present;
    std::vector<std::pair<std::string, std::string>> params;
    const char* refusal;  // null: the launch runs
  } cases[] = {
      {"2000 threads a block", {full_device("a")}, {{"thread_count", "2000"}},
       "\"thread_count\" 2000 is above the 1024 threads per block of device 0"},
      {"thread_count -1", {full_device("a")}, {{"thread_count", "-1"}},
       "\"thread_count\" 4294967295 is above the 1024 threads per block of device 0"},
      {"thread_count -1 with two blocks", {full_device("a")}, {{"thread_count", "-1"}, {"block_count", "2"}},
       "\"thread_count\" 4294967295 is above the 1024 threads per block of device 0"},
      {"block_count -1", {full_device("a")}, {{"block_count", "-1"}},
       "\"block_count\" 4294967295 is above the 2147483647 blocks of a grid of device 0"},
      {"a grid above the device's", {narrow_device("a")}, {{"block_count", "5"}},
       "\"block_count\" 5 is above the 4 blocks of a grid of device 0"},
      {"a work space beyond the device's memory", {full_device("a")}, {{"block_count", "1048576"}},
       "\"block_count\" 1048576 gives device 0 a work space of "},
      {"threads no multiprocessor keeps", {EmulatedDevice::small("a")}, {{"thread_count", "256"}},
       "\"thread_count\" 256 leaves no block resident on device 0"},
      {"threads the second device cannot run", {full_device("a"), narrow_device("b")}, {{"thread_count", "32"}},
       "\"thread_count\" 32 is above the 16 threads per block of device 1"},
      {"the largest launch", {narrow_device("a")}, {{"thread_count", "16"}, {"block_count", "4"}}, nullptr},
      {"the largest blocks, their count computed", {narrow_device("a")}, {{"thread_count", "16"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuRig rig(raw, c.present);
    const size_t device_calls = rig.rt.calls().size();
    Pairs params{{"cpu_enable", "0"}, {"time_limit", "30"}, {"target_energy", optimum.str()}};
    for (const auto& [key, value] : c.params) params.set(key, value);
    if (c.refusal == nullptr) {
      EXPECT_EQ(rig.search(params).energy, optimum);
      continue;
    }
    EXPECT_THAT([&] { rig.search(params); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr(c.refusal)));
    const std::vector<std::string> calls = rig.rt.calls();
    for (size_t i = device_calls; i < calls.size(); ++i) EXPECT_EQ(calls[i], "get_device_properties");
    // The solver stays usable.
    Pairs usable = small_launch("1", "4");
    usable.set("target_energy", optimum.str());
    EXPECT_EQ(rig.search(usable).energy, optimum);
  }
}

// The callback sees the start event first, then strictly falling new
// bests; a hint given from inside it reaches the running search's targets.
struct CallbackLog {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int64_t>> events;
  bool hinted = false;
  std::vector<uint64_t> hint;
};
CallbackLog* g_log = nullptr;

// Hints at the start and at each new best. The search runs until a timer
// report sees that a target was made from the hint (the hint's budget of
// 100 Hint targets has been drawn on), and then ends it as a reached target
// would: what the test checks is there however slowly the search runs.
double record_and_hint(void*, const void* energy, const uint64_t*, int32_t event, double) {
  std::lock_guard<std::mutex> lock(g_log->mutex);
  g_log->events.emplace_back(event, *static_cast<const int64_t*>(energy));
  // The start event runs on the caller's thread, new bests and timer
  // reports on the search's threads: all belong to the search, so the hints
  // reach it and the timer report sees its state.
  if (event == kEventStart || event == kEventNewBest) {
    gpu_hint_solution<int64_t, int64_t>(g_log->hint.data());
    g_log->hinted = true;
  }
  if (event == kEventTimer && GlobalVars<int64_t, int64_t>::instance()->hint_counter.load() < 100) {
    HostTimer::instance().request_stop();
  }
  return 0.01;
}

TEST(GpuSearch, ReportsEventsAndTakesHintsFromTheCallback) {
  const RawModel raw = small_random(14, 12);
  GpuRig rig(raw, 2);
  CallbackLog log;
  log.hint.assign(1, 0x5A5);
  g_log = &log;
  register_callback(&record_and_hint);
  Pairs params = small_launch("2", "8");
  params.set("time_limit", "60");  // a cap: the callback ends the search
  params.set("verbose", "1");
  ::testing::internal::CaptureStdout();
  const auto r = rig.search(params);
  const std::string out = ::testing::internal::GetCapturedStdout();
  register_callback(nullptr);
  g_log = nullptr;
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.front().first, kEventStart);
  int64_t last = INT64_MAX;
  for (const auto& [event, energy] : log.events) {
    if (event != kEventNewBest) continue;
    EXPECT_LT(energy, last);
    last = energy;
  }
  EXPECT_EQ(last, static_cast<int64_t>(r.energy));
  EXPECT_EQ(raw.energy(r.words), r.energy);
  // The start event asked for timer reports every 0.01 s.
  EXPECT_TRUE(std::any_of(log.events.begin(), log.events.end(),
                          [](const auto& e) { return e.first == kEventTimer; }));
  EXPECT_TRUE(log.hinted);
  EXPECT_NE(out.find("Kernel launch: blocks=2 threads=8 solpool_per_device=4 time_limit=60 var_count=12 size64=1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Host loop finished: iterations="), std::string::npos);
  EXPECT_NE(out.find(" Hint="), std::string::npos) << out;
  // Outside the search the hint reaches nothing and the hash is unbounded.
  gpu_hint_solution<int64_t, int64_t>(log.hint.data());
  EXPECT_FALSE((GlobalVars<int64_t, int64_t>::instance()));
}

TEST(GpuSearch, HashesWordsAsXxh3) {
  const uint64_t one[] = {1};
  const uint64_t two[] = {1, 2};
  EXPECT_EQ((gpu_hash<int64_t, int64_t>(0, nullptr)), 0x2d06800538d394c2u);
  EXPECT_EQ((gpu_hash<int64_t, int64_t>(1, one)), 0x2fbc593564db792eu);
  EXPECT_EQ((gpu_hash<int64_t, int64_t>(2, two)), 0x07ee86c281446befu);
}

double hash_too_much(void*, const void*, const uint64_t*, int32_t event, double) {
  if (event == kEventStart) {
    std::vector<uint64_t> words(100, 0);
    gpu_hash<int64_t, int64_t>(65, words.data());
  }
  return 0.0;
}

// Runs in a death test's child, with standard output sent to standard error
// where the death test reads it.
void search_hashing_too_much(const RawModel& raw) {
  dup2(2, 1);
  GpuRig rig(raw, 1);
  register_callback(&hash_too_much);
  rig.search(small_launch("1", "4"));
}

TEST(GpuSearchDeathTest, HashingMoreWordsThanVariablesInsideASearchEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const RawModel raw = small_random(15, 64);
  EXPECT_EXIT(search_hashing_too_much(raw), ::testing::ExitedWithCode(1), "Kiln: Unexpected error in vexo_hash\n");
}

double throw_on_best(void*, const void*, const uint64_t*, int32_t event, double) {
  if (event == kEventNewBest) throw std::runtime_error("callback failed");
  return 0.0;
}

// A failure on a host-loop thread stops every device, and the search
// raises it on the caller with all threads joined and the devices freed.
TEST(GpuSearch, AnExceptionOnAHostLoopReachesTheCaller) {
  const RawModel raw = small_random(16, 10);
  GpuRig rig(raw, 3);
  register_callback(&throw_on_best);
  Pairs params = small_launch("2", "8");
  try {
    rig.search(params);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "callback failed");
  }
  register_callback(nullptr);
  EXPECT_EQ(rig.rt.live_streams(), 0u);
  const auto r = rig.search(Pairs{{"block_count", "1"}, {"thread_count", "4"}, {"cpu_enable", "0"},
                                  {"time_limit", "0.05"}});
  EXPECT_EQ(raw.energy(r.words), r.energy);
}

// A runtime that fails the first call of one kind (after `skip` of them).
class FailOnce final : public vexo::device::Runtime {
 public:
  FailOnce(EmulatedRuntime& inner, std::string name, int skip = 0) : in_(inner), name_(std::move(name)), skip_(skip) {}
  using S = vexo::device::Status;
  const char* error_string(S s) override { return in_.error_string(s); }
  S get_device_count(int* c) override { return pass("get_device_count") ? in_.get_device_count(c) : fail(); }
  S get_device_properties(vexo::device::DeviceProps* p, int d) override { return in_.get_device_properties(p, d); }
  S set_device(int d) override {
    ++set_devices_;
    return pass("set_device") ? in_.set_device(d) : fail();
  }
  S get_device(int* d) override { return in_.get_device(d); }
  S device_synchronize() override { return pass("device_synchronize") ? in_.device_synchronize() : fail(); }
  S stream_create_non_blocking(vexo::device::StreamHandle* s) override { return in_.stream_create_non_blocking(s); }
  S stream_destroy(vexo::device::StreamHandle s) override { return in_.stream_destroy(s); }
  S stream_synchronize(vexo::device::StreamHandle s) override {
    return pass("stream_synchronize") ? in_.stream_synchronize(s) : fail();
  }
  S event_create(vexo::device::EventHandle* e) override { return in_.event_create(e); }
  S event_destroy(vexo::device::EventHandle e) override { return in_.event_destroy(e); }
  S event_record(vexo::device::EventHandle e, vexo::device::StreamHandle s) override { return in_.event_record(e, s); }
  S event_query(vexo::device::EventHandle e) override { return in_.event_query(e); }
  S malloc(void** p, size_t b) override { return in_.malloc(p, b); }
  S malloc_async(void** p, size_t b, vexo::device::StreamHandle s) override {
    return pass("malloc_async") ? in_.malloc_async(p, b, s) : fail();
  }
  S free(void* p) override { return in_.free(p); }
  S free_async(void* p, vexo::device::StreamHandle s) override { return in_.free_async(p, s); }
  S malloc_host(void** p, size_t b) override { return in_.malloc_host(p, b); }
  S host_alloc(void** p, size_t b, unsigned f) override { return in_.host_alloc(p, b, f); }
  S free_host(void* p) override { return in_.free_host(p); }
  S memcpy(void* d, const void* s, size_t b, vexo::device::CopyKind k) override { return in_.memcpy(d, s, b, k); }
  S memcpy_async(void* d, const void* s, size_t b, vexo::device::CopyKind k, vexo::device::StreamHandle st) override {
    // A target record, once the search's host loop runs (after the device
    // query and the create).
    const bool upload = k == vexo::device::CopyKind::kHostToDevice && b == sizeof(HostToDeviceAttr) && set_devices_ > 2;
    return !upload || pass("target upload") ? in_.memcpy_async(d, s, b, k, st) : fail();
  }
  S memset(void* p, int v, size_t b) override { return in_.memset(p, v, b); }
  S memset_async(void* p, int v, size_t b, vexo::device::StreamHandle s) override {
    return in_.memset_async(p, v, b, s);
  }
  S launch(const vexo::device::Kernel& k, const vexo::device::LaunchShape& sh, void** a,
           vexo::device::StreamHandle s) override {
    return pass("launch") ? in_.launch(k, sh, a, s) : fail();
  }
  S func_get_attributes(vexo::device::FuncAttributes* a, const vexo::device::Kernel& k) override {
    return in_.func_get_attributes(a, k);
  }
  S func_set_max_dynamic_shared(const vexo::device::Kernel& k, int b) override {
    return in_.func_set_max_dynamic_shared(k, b);
  }
  S occupancy_max_active_blocks(int* b, const vexo::device::Kernel& k, int s, size_t d) override {
    return in_.occupancy_max_active_blocks(b, k, s, d);
  }

 private:
  bool pass(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fired_ || name_ != name) return true;
    if (skip_-- > 0) return true;
    fired_ = true;
    return false;
  }
  static S fail() { return vexo::device::kErrorMemoryAllocation; }

  EmulatedRuntime& in_;
  std::string name_;
  int skip_;
  bool fired_ = false;
  std::atomic<int> set_devices_{0};
  std::mutex mutex_;
};

void search_failing_at(const Tables<int64_t, int64_t>& t, const char* call) {
  dup2(2, 1);
  EmulatedRuntime inner(devices(1));
  FailOnce rt(inner, call);
  KilnInitImpl init(rt, emulated_search_kernel_ref<int64_t, int64_t>());
  auto* solver = create_gpu_solver<int64_t, int64_t>(rt, init, nullptr, t.n, static_cast<uint32_t>(t.counts.size()),
                                                     &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), 1);
  std::vector<uint64_t> words(1, 0);
  KilnOutRecord<int64_t> out{};
  out.words = words.data();
  Pairs params = small_launch("1", "4");
  params.set("time_limit", "0.1");
  gpu_solver_search(GpuSearchEnv{rt, emulated_search_kernel_ref<int64_t, int64_t>(), init, &yield_sleep}, *solver,
                    out, t.n, params.get());
  std::exit(0);
}

// Each phase's runtime failure ends the process with the CUDA error line
// naming the source of the failed call: the device copy (at create), the
// launch, a target upload and the final synchronisation.
TEST(GpuSearchDeathTest, RuntimeFailuresTakeTheCudaErrorPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const RawModel raw = small_random(17, 8);
  const Tables<int64_t, int64_t> t(raw);
  for (const char* call : {"malloc_async", "launch", "target upload", "device_synchronize"}) {
    SCOPED_TRACE(call);
    EXPECT_EXIT(search_failing_at(t, call), ::testing::ExitedWithCode(1), "CUDA Error: out of memory at (solvers/vexo_kiln|include/vexo)/[a-z_/]+\\.hpp:[0-9]+\n");
  }
}

TEST(GpuSearchDeathTest, CreateEndsTheProcessWithoutTheDevicesAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const RawModel raw = small_random(18, 4);
  const Tables<int64_t, int64_t> t(raw);
  const auto create = [&](vexo::device::Runtime& rt, uint32_t use) {
    const KilnInitImpl init(rt, emulated_search_kernel_ref<int64_t, int64_t>());
    create_gpu_solver<int64_t, int64_t>(rt, init, nullptr, t.n, static_cast<uint32_t>(t.counts.size()),
                                        &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), use);
  };
  EmulatedRuntime two(devices(2));
  EXPECT_EXIT(create(two, 3), ::testing::ExitedWithCode(1),
              "Requested device count 3 exceeds available device count 2\\.\n");
  // Devices without an image for the build are not there for it.
  std::vector<EmulatedDevice> present = devices(2);
  present[0].has_image = false;
  EmulatedRuntime one_image(present);
  EXPECT_EXIT(create(one_image, 2), ::testing::ExitedWithCode(1),
              "Requested device count 2 exceeds available device count 1\\.\n");
  present[1].has_image = false;
  EmulatedRuntime no_image(present);
  EXPECT_EXIT(create(no_image, 0), ::testing::ExitedWithCode(1), "No CUDA device found\\.\n");
  vexo::device::NoDeviceRuntime no_driver;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        create(no_driver, 0);
      },
      ::testing::ExitedWithCode(1), "CUDA Error: no CUDA-capable device is detected at solvers/vexo_kiln/");
  vexo::device::NoDeviceRuntime none;
  EXPECT_EQ(gpu_device_count(none, emulated_search_kernel_ref<int64_t, int64_t>()), 0);
}

// Devices without an image for the build are not counted: the plug-in's
// devices are those with one, in the runtime's order, and a search runs on
// them.
TEST(GpuSearch, DevicesWithoutAnImageAreNotCounted) {
  const RawModel raw = small_random(23, 10);
  const vexo::energy_t optimum = brute_force_min(raw);
  const vexo::device::Kernel kernel = emulated_search_kernel_ref<int64_t, int64_t>();
  struct Case {
    const char* name;
    std::vector<bool> images;
  } cases[] = {
      {"every device has one", {true, true}},
      {"the first has none", {false, true}},
      {"the middle one has none", {true, false, true}},
      {"none has one", {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EmulatedDevice> present;
    std::vector<std::string> usable;
    for (size_t i = 0; i < c.images.size(); ++i) {
      present.push_back(EmulatedDevice::small("emulated " + std::to_string(i)));
      present.back().has_image = c.images[i];
      if (c.images[i]) usable.push_back(present.back().props.name);
    }
    EmulatedRuntime rt(present);
    EXPECT_EQ(gpu_device_count(rt, kernel), static_cast<int>(usable.size()));
    KilnInitImpl init(rt, kernel);
    ASSERT_EQ(init.device_count(), static_cast<int>(usable.size()));
    for (size_t i = 0; i < usable.size(); ++i) EXPECT_EQ(init.device_prop(static_cast<int>(i)).name, usable[i]);
    if (usable.empty()) continue;
    GpuRig rig(raw, present);
    ASSERT_EQ(rig.solver->devices(), usable.size());
    Pairs params = small_launch("2", "16");
    params.set("target_energy", optimum.str());
    const auto r = rig.search(params);
    EXPECT_EQ(r.energy, optimum);
    EXPECT_EQ(raw.energy(r.words), optimum);
    vexo::KeyValue* info = gpu_solver_info(rig.rt, *rig.solver);
    std::map<std::string, std::string> values;
    for (vexo::KeyValue* p = info; p->key != nullptr; ++p) values[p->key] = p->value;
    vexo::free_info_array(info);
    EXPECT_EQ(values["gpu_count"], std::to_string(usable.size()));
    EXPECT_EQ(values["gpu_name"], usable.front());
  }
}

TEST(GpuSearch, InformationPairsInOrder) {
  const RawModel raw = small_random(19, 10);
  GpuRig rig(raw, 2);
  vexo::KeyValue* info = gpu_solver_info(rig.rt, *rig.solver);
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;
  for (vexo::KeyValue* p = info; p->key != nullptr; ++p) {
    keys.push_back(p->key);
    values[p->key] = p->value;
  }
  vexo::free_info_array(info);
  const std::vector<std::string> expected = {"var_count", "term_count", "version",  "mode",     "gpu_count",
                                             "cpu_name",  "cpu_threads", "total_ram", "hostname", "gpu_name"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(values["mode"], "GPU");
  EXPECT_EQ(values["gpu_count"], "2");
  EXPECT_EQ(values["gpu_name"], "emulated 0");
  uint64_t terms = raw.n;
  for (size_t d = 1; d < raw.tables.size(); ++d) terms += raw.tables[d].size();
  EXPECT_EQ(values["term_count"], std::to_string(terms));
}

}  // namespace
