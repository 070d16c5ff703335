// The exhaustive GPU search driver on one and two emulated devices beside
// CPU threads: the variant choice from cost sequences, whole searches
// against brute force (every chunk taken once, walks launched slice by
// slice, branch counts, target stops however long the walks, calibration
// and statistics kept across searches of one context), a solver over such
// a context, the context-free entry's verbose lines, and the CUDA error
// path.
#include "solvers/vexo_exhaustive/gpu_search_driver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulated_search_device.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_solver_impl.hpp"
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "within_seconds.hpp"

namespace vexo::testing_support {
namespace {

using exhaustive_cuda::add_costs;
using exhaustive_cuda::choose_variant;

TEST(GpuVariantChoice, FollowsTheMeasuredCosts) {
  struct Launch {
    uint32_t variant;
    std::vector<uint64_t> costs;  // block i's cost
  };
  struct Case {
    const char* name;
    std::vector<Launch> launches;
    uint32_t next;
  };
  const Case cases[] = {
      {"nothing measured: calibrate", {}, 3},
      {"a one-block calibration measures variant 0 only", {{3, {50}}}, 0},
      {"a two-block calibration measures variants 0 and 1", {{3, {50, 40}}}, 1},
      {"the lowest mean wins", {{3, {30, 20, 10, 30, 20, 10}}}, 2},
      {"a tie goes to the lower variant", {{3, {10, 20, 10}}}, 0},
      {"a rising mean hands over to the next best", {{3, {10, 20, 30}}, {0, {40, 40}}}, 1},
      {"a falling mean keeps the variant", {{3, {30, 20, 30}}, {1, {10}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t sum[3] = {};
    uint64_t count[3] = {};
    for (const Launch& l : c.launches) add_costs(sum, count, l.variant, l.costs);
    EXPECT_EQ(choose_variant(sum, count), c.next);
  }
}

// Every launch the emulated devices run: its chunks, variant and shared
// memory, in the order the devices start them.
struct LaunchRecord {
  uint32_t start;
  uint32_t count;
  uint32_t variant;
  size_t shared;
};
struct LaunchLog {
  std::mutex mutex;
  std::vector<LaunchRecord> launches;
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    launches.clear();
  }
  std::vector<LaunchRecord> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(launches);
  }
};
LaunchLog& launch_log() {
  static LaunchLog log;
  return log;
}

template <class C, class E>
device::EmulatedLaunch logged_entry(void** args) {
  const uint32_t start = *static_cast<uint32_t*>(args[6]);
  const uint32_t variant = *static_cast<uint32_t*>(args[7]);
  device::EmulatedLaunch run =
      device::emulated_entry<&exhaustive_cuda::exhaustive_search_body<device::EmuThread, C, E>>(args);
  return [run = std::move(run), start, variant](const device::LaunchShape& shape, unsigned resident) {
    {
      std::lock_guard<std::mutex> lock(launch_log().mutex);
      launch_log().launches.push_back({start, shape.grid, variant, shape.shared_bytes});
    }
    run(shape, resident);
  };
}

template <class C, class E>
device::Kernel logged_kernel() {
  device::Kernel kernel = exhaustive_cuda::exhaustive_search_kernel_ref<C, E>();
  kernel.emulate = &logged_entry<C, E>;
  return kernel;
}

// Devices of different sizes, so they launch different block counts.
std::vector<device::EmulatedDevice> emulated_devices(int count) {
  std::vector<device::EmulatedDevice> devices;
  for (int i = 0; i < count; ++i)
    devices.push_back(device::EmulatedDevice::small("emulated-" + std::to_string(i), 1 + 2 * i));
  return devices;
}

// Walk slices of emulated devices' contexts: 2^12 steps per thread and
// launch keep a launch short on CPU threads.
constexpr uint32_t kTestSliceBits = 12;

// A model, its context on emulated devices and searches over both.
template <class C, class E>
struct GpuSearchFixture {
  GpuSearchFixture(const RawModel& raw, int devices)
      : raw(raw),
        tables(raw),
        dm(tables.model("ExhaustiveSolver")),
        mm(raw.n <= 64 ? MaskModel(raw) : MaskModel(RawModel{})),
        runtime(emulated_devices(devices)) {
    const uint32_t D = static_cast<uint32_t>(tables.counts.size());
    ctx = exhaustive_cuda::excuda_ctx_create<C, E>(runtime, logged_kernel<C, E>(), raw.n, D, &tables.constant,
                                                   tables.counts.data(), tables.lits.data(), tables.coeffs.data(),
                                                   nullptr, 0);
    if (ctx) ctx->walk_slice_bits = kTestSliceBits;
  }

  // One best-only search with `threads` CPU threads; the launch log of it.
  // With after_cpu_grab, the devices start only once a CPU thread has
  // taken chunk 0.
  std::vector<LaunchRecord> search(exhaustive::SearchAlgorithm<C, E>& algo, unsigned threads,
                                   bool after_cpu_grab = false) {
    launch_log().clear();
    const exhaustive::GpuDriver<E> driver = exhaustive_cuda::gpu_driver_for(*ctx);
    algo.gpu_driver_ = driver;
    if (after_cpu_grab) {
      algo.gpu_driver_.run = [driver](exhaustive::GpuChunkRun<E>& run) {
        while (run.counter->load() == 0) std::this_thread::yield();
        driver.run(run);
      };
    }
    algo.thread_count_ = threads;
    algo.search();
    return launch_log().take();
  }

  E brute_min() const {
    E best = mm.energy_as<E>(0);
    for (uint64_t a = 1; a < (uint64_t{1} << raw.n); ++a) best = std::min(best, mm.energy_as<E>(a));
    return best;
  }

  RawModel raw;
  Tables<C, E> tables;
  DeltaModel<C, E> dm;
  MaskModel mm;  // the model's bit masks up to 64 variables, else empty
  device::EmulatedRuntime runtime;
  std::unique_ptr<exhaustive_cuda::ExcudaCtx<C, E>> ctx;
};

// The chunks the devices searched: each at most once.
std::vector<uint32_t> device_chunks(const std::vector<LaunchRecord>& launches, uint32_t chunks) {
  std::vector<uint32_t> taken(chunks, 0);
  for (const LaunchRecord& l : launches) {
    for (uint32_t c = l.start; c < l.start + l.count && c < chunks; ++c) ++taken[c];
  }
  return taken;
}

// How many chunks the devices took.
uint32_t chunks_taken(const std::vector<uint32_t>& launches_per_chunk) {
  return static_cast<uint32_t>(
      std::count_if(launches_per_chunk.begin(), launches_per_chunk.end(), [](uint32_t k) { return k > 0; }));
}

template <class V>
class GpuSearchDriver : public ::testing::Test {};
// The widest energies: their device minimum and shared cell take locks.
using DriverVariants = ::testing::Types<C64E128>;
TYPED_TEST_SUITE(GpuSearchDriver, DriverVariants, VariantNames);

TYPED_TEST(GpuSearchDriver, SharesEveryChunkOnceWithTheCpuThreads) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  struct Case {
    const char* name;
    int devices;
    unsigned threads;
    uint32_t n;
    uint32_t degree_count;
  };
  const Case cases[] = {
      {"one device, two CPU threads, quadratic", 1, 2, 20, 2},
      {"two devices, two CPU threads, quartic", 2, 2, 19, 4},
      {"two devices alone, cubic", 2, 0, 19, 3},
  };
  const uint64_t seed = 0xd1271e5u;
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuSearchFixture<C, E> f(random_model(rng, c.n, c.degree_count, 9, 14), c.devices);
    ASSERT_NE(f.ctx, nullptr);
    ASSERT_EQ(f.ctx->gpus.size(), size_t(c.devices));
    exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, make_var_order(f.dm));
    const auto launches = f.search(algo, c.threads);

    const uint32_t chunks = algo.total_branches_;
    EXPECT_EQ(chunks, 256u) << "emulated devices are small: the split stays at 2^8";
    const std::vector<uint32_t> taken = device_chunks(launches, chunks);
    EXPECT_LE(*std::max_element(taken.begin(), taken.end()), 1u);
    const uint32_t gpu_chunks = static_cast<uint32_t>(std::count(taken.begin(), taken.end(), 1u));
    EXPECT_EQ(gpu_chunks + algo.cpu_branches_.load(), chunks);
    if (c.threads == 0) {
      EXPECT_EQ(gpu_chunks, chunks);
    }
    for (const LaunchRecord& l : launches) {
      EXPECT_TRUE(l.count == f.ctx->gpus[0].blocks || (c.devices == 2 && l.count == f.ctx->gpus[1].blocks) ||
                  l.start + l.count == chunks)
          << "only the last grab is short";
      if (c.degree_count <= 2) {
        EXPECT_EQ(l.variant, 3u);
        EXPECT_EQ(l.shared, 0u);
      }
    }

    EXPECT_TRUE(algo.best_energy_ == f.brute_min());
    EXPECT_TRUE(f.mm.template energy_as<E>(word0(algo.best_bits_)) == algo.best_energy_);
  }
}

TYPED_TEST(GpuSearchDriver, CalibratesOncePerContext) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  std::mt19937_64 rng(0xca1b);
  GpuSearchFixture<C, E> f(random_model(rng, 18, 3, 9, 14), 2);
  ASSERT_NE(f.ctx, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("search " + std::to_string(round + 1));
    exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, make_var_order(f.dm));
    const auto launches = f.search(algo, 0);
    size_t calibrations = 0;
    for (const LaunchRecord& l : launches) {
      calibrations += l.variant == 3;
      EXPECT_EQ(l.shared, l.variant == 1 || l.variant == 3 ? f.ctx->shared_bytes : 0u);
    }
    // Each device calibrates on its first launch of the context's life.
    EXPECT_EQ(calibrations, round == 0 ? 2u : 0u);
    for (const auto& gpu : f.ctx->gpus) {
      EXPECT_GT(gpu.cost_count[0] + gpu.cost_count[1] + gpu.cost_count[2], 0u);
      EXPECT_EQ(choose_variant(gpu.cost_sum, gpu.cost_count) == 3, false);
    }
    EXPECT_TRUE(algo.best_energy_ == f.brute_min());
  }
}

TYPED_TEST(GpuSearchDriver, TargetsStopTheDevices) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  std::mt19937_64 rng(0x7a49e7);
  GpuSearchFixture<C, E> f(random_model(rng, 17, 3, 9, 14), 1);
  ASSERT_NE(f.ctx, nullptr);
  const uint32_t blocks = f.ctx->gpus[0].blocks;
  const std::vector<uint32_t> order = make_var_order(f.dm);
  const uint32_t free_count = 17 - 8;

  {
    SCOPED_TRACE("reached by the first launch: no other chunk starts");
    E first_launch_min = chunk_minimum<E>(f.mm, order, free_count, 0);
    for (uint32_t c = 1; c < blocks; ++c)
      first_launch_min = std::min(first_launch_min, chunk_minimum<E>(f.mm, order, free_count, c));
    exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, order);
    algo.target_ = first_launch_min;
    algo.has_target_ = true;
    const auto launches = f.search(algo, 0);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_TRUE(algo.best_energy_ == first_launch_min);
  }
  {
    SCOPED_TRACE("reached before the search: the CPU threads take nothing, the device one launch");
    exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, order);
    algo.target_ = f.dm.energy_all_zero_;
    algo.has_target_ = true;
    const auto launches = f.search(algo, 2);
    EXPECT_EQ(launches.size(), 1u);
    EXPECT_EQ(algo.cpu_branches_.load(), 0u);
    EXPECT_FALSE(f.dm.energy_all_zero_ < algo.best_energy_);
  }
}

// Walks longer than a slice go to the devices slice by slice: with 2^3
// steps per launch, each chunk a device takes is launched 2^(w-3) times (w
// = 19 - 8 - 6 walk positions), and the search still reaches the brute-
// force optimum, with every chunk counted once, on the CPU or on a device.
TYPED_TEST(GpuSearchDriver, SlicedWalksCoverEveryChunk) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  struct Case {
    const char* name;
    int devices;
    unsigned threads;
    uint32_t degree_count;
  };
  const Case cases[] = {
      {"two devices, two CPU threads, cubic", 2, 2, 3},
      {"one device, one CPU thread, quadratic", 1, 1, 2},
  };
  std::mt19937_64 rng(0x511ce);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuSearchFixture<C, E> f(random_model(rng, 19, c.degree_count, 9, 14), c.devices);
    ASSERT_NE(f.ctx, nullptr);
    f.ctx->walk_slice_bits = 3;
    exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, make_var_order(f.dm));
    const auto launches = f.search(algo, c.threads);

    const std::vector<uint32_t> taken = device_chunks(launches, 256);
    for (uint32_t chunk = 0; chunk < 256; ++chunk) {
      EXPECT_TRUE(taken[chunk] == 0 || taken[chunk] == 4u) << "chunk " << chunk << ": " << taken[chunk];
    }
    EXPECT_EQ(algo.gpu_branches_.load(), chunks_taken(taken));
    EXPECT_EQ(algo.gpu_branches_.load() + algo.cpu_branches_.load(), 256u);
    EXPECT_TRUE(algo.best_energy_ == f.brute_min());
    EXPECT_TRUE(f.mm.template energy_as<E>(word0(algo.best_bits_)) == algo.best_energy_);
  }
}

// A target met early (the planted optimum, 2^10 steps into chunk 0's walk)
// ends the search whoever meets it and however long the chunks' walks are
// (2^30 to 2^64 steps per thread for n = 44 to 78): the devices test for
// a stop between slices of their walks. With CPU threads, the devices start
// only once a CPU thread has taken chunk 0, so that thread meets the target
// while the devices walk other chunks. The old driver walked every launched
// chunk to its end and did not return.
TYPED_TEST(GpuSearchDriver, AReachedTargetEndsTheDevicesWalks) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  struct Case {
    const char* name;
    uint32_t n;
    int devices;
    unsigned threads;  // 0: a device meets the target, else a CPU thread
  };
  const Case cases[] = {
      {"n 44, one device meets it", 44, 1, 0},
      {"n 45, two devices: one meets it, the other stops too", 45, 2, 0},
      {"n 78, one device meets it in walks of 2^64 steps", 78, 1, 0},
      {"n 44, a CPU thread meets it beside one device", 44, 1, 2},
      {"n 77, a CPU thread meets it beside two devices", 77, 2, 2},
  };
  within_seconds(600, "a device walk went on after the target", [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const PlantedModel p = planted_model(c.n, 10, false);
      GpuSearchFixture<C, E> f(p.raw, c.devices);
      ASSERT_NE(f.ctx, nullptr);
      exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, make_var_order(f.dm));
      algo.target_ = E(p.energy);
      algo.has_target_ = true;
      const bool cpu_first = c.threads > 0;
      const auto launches = f.search(algo, c.threads, cpu_first);

      EXPECT_TRUE(algo.best_energy_ == E(p.energy));
      EXPECT_EQ(algo.best_bits_, p.words);
      const std::vector<uint32_t> taken = device_chunks(launches, 256);
      EXPECT_EQ(algo.gpu_branches_.load(), chunks_taken(taken));
      EXPECT_LE(algo.gpu_branches_.load() + algo.cpu_branches_.load(), 256u);
      if (cpu_first) {
        EXPECT_EQ(taken[0], 0u) << "chunk 0 is the CPU thread's";
        EXPECT_FALSE(launches.empty()) << "a device runs the launch of its first grab";
      } else if (c.devices == 1) {
        EXPECT_EQ(launches.size(), 1u) << "the first slice meets the target";
      }
    }
  });
}

// Chunks wider than a launch walks completely (more than 70 free
// positions) are left to the CPU threads: a search of 100 variables on two
// devices launches nothing and reaches the planted optimum on the CPU; at
// the widest launchable chunk a device worker grabs, one position wider it
// leaves the counter alone.
TYPED_TEST(GpuSearchDriver, ChunksTooWideForALaunchStayWithTheCpu) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const PlantedModel p = planted_model(100, 10, false);
  const Tables<C, E> tables(p.raw);
  const DeltaModel<C, E> dm = tables.model("ExhaustiveSolver");
  device::EmulatedRuntime runtime(emulated_devices(2));
  const auto ctx = exhaustive_cuda::excuda_ctx_create<C, E>(runtime, logged_kernel<C, E>(), 100, 2, &tables.constant,
                                                            tables.counts.data(), tables.lits.data(),
                                                            tables.coeffs.data(), nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  {
    SCOPED_TRACE("a search of 100 variables");
    exhaustive::SearchAlgorithm<C, E> algo(dm, nullptr, make_var_order(dm));
    algo.target_ = E(p.energy);
    algo.has_target_ = true;
    algo.gpu_driver_ = exhaustive_cuda::gpu_driver_for(*ctx);
    algo.thread_count_ = 2;
    launch_log().clear();
    algo.search();
    EXPECT_TRUE(launch_log().take().empty());
    EXPECT_TRUE(algo.best_energy_ == E(p.energy));
    EXPECT_EQ(algo.best_bits_, p.words);
    EXPECT_EQ(algo.total_branches_, 256u);
  }
  for (uint32_t free_count : {exhaustive_cuda::kMaxLaunchFreeCount, exhaustive_cuda::kMaxLaunchFreeCount + 1}) {
    SCOPED_TRACE("free positions " + std::to_string(free_count));
    // Every chunk already taken: a worker that grabs moves the counter on
    // and returns without a launch.
    std::atomic<uint32_t> counter{256};
    exhaustive::SharedBestCell<E> shared(exhaustive_cuda::largest_energy<E>());
    exhaustive_cuda::ctx_run<C, E>(*ctx, 256, 100 - free_count, &counter, &shared, nullptr, nullptr,
                             IntTraits<E>::kMin);
    EXPECT_EQ(counter.load() > 256u, free_count <= exhaustive_cuda::kMaxLaunchFreeCount);
  }
}

// A solver whose context entries build the context on emulated devices:
// its best-only searches share the chunks with them, and its information
// counts every chunk once.
device::EmulatedRuntime* solver_runtime = nullptr;

template <class C, class E>
struct EmulatedContextEntries {
  using Ctx = exhaustive_cuda::ExcudaCtx<C, E>;
  static int available() { return 1; }
  static Ctx* create(unsigned n, unsigned degree_count, const E* constant, const uint32_t* term_counts,
                     const uint32_t* const* literals, const C* const* coeffs, const uint32_t* order,
                     unsigned order_length) {
    auto ctx = exhaustive_cuda::excuda_ctx_create<C, E>(*solver_runtime, logged_kernel<C, E>(), n, degree_count,
                                                        constant, term_counts, literals, coeffs, order, order_length);
    if (ctx) ctx->walk_slice_bits = kTestSliceBits;
    return ctx.release();
  }
  static void destroy(Ctx* ctx) { delete ctx; }
};

TYPED_TEST(GpuSearchDriver, SolverCountsEveryChunkOnce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  using Solver = exhaustive::ExhaustiveSolverImpl<C, E>;
  using Entries = EmulatedContextEntries<C, E>;
  device::EmulatedRuntime runtime(emulated_devices(2));
  solver_runtime = &runtime;
  std::mt19937_64 rng(0x501e);
  const RawModel raw = random_model(rng, 18, 3, 9, 14);
  const Tables<C, E> tables(raw);
  const MaskModel mm(raw);
  const uint32_t D = static_cast<uint32_t>(tables.counts.size());
  Solver solver(nullptr, raw.n, D, &tables.constant, tables.counts.data(), tables.lits.data(), tables.coeffs.data(),
                -1, {&Entries::available, &Entries::create, &Entries::destroy});
  ASSERT_NE(solver.gpu_ctx(), nullptr);
  E brute = mm.energy_as<E>(0);
  for (uint64_t a = 1; a < (uint64_t{1} << raw.n); ++a) brute = std::min(brute, mm.energy_as<E>(a));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("search " + std::to_string(round + 1));
    uint32_t n = 0;
    uint32_t w = 1;
    E energy{};
    uint64_t word = 0;
    double tts = 0;
    typename Solver::Record rec{&n, &w, &energy, &word, &tts};
    const KeyValue no_params[] = {{nullptr, nullptr}};
    const size_t calls_before = runtime.calls().size();
    EXPECT_EQ(solver.search(&rec, no_params), nullptr);
    EXPECT_GT(runtime.calls().size(), calls_before) << "the search went through the devices' driver";
    EXPECT_TRUE(energy == brute);
    EXPECT_TRUE(mm.energy_as<E>(word) == brute);
    EXPECT_EQ(solver.cpu_branches() + solver.gpu_branches(), 256u);
  }
  solver_runtime = nullptr;
}

// "gpu_branches" counts the chunks the devices took: none when every chunk
// is too wide for a launch (n = 80; the CPU threads meet the target after
// taking a few), those in the launch log when a target ends the search
// early (the devices launch at least their first grab), and all that the
// CPU threads left in a whole search.
TYPED_TEST(GpuSearchDriver, SolverCountsTheChunksTheDevicesTook) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  using Solver = exhaustive::ExhaustiveSolverImpl<C, E>;
  using Entries = EmulatedContextEntries<C, E>;
  enum Launches { kNone, kSome, kAny };
  struct Case {
    const char* name;
    uint32_t n;
    bool target;  // planted optimum as the target; else a random model, searched whole
    Launches launches;
  };
  const Case cases[] = {
      {"n 80, chunks too wide for the devices", 80, true, kNone},
      {"n 44, a target met early", 44, true, kSome},
      {"n 20, a whole search", 20, false, kAny},
  };
  device::EmulatedRuntime runtime(emulated_devices(2));
  solver_runtime = &runtime;
  std::mt19937_64 rng(0xb2a9c4);
  within_seconds(600, "a device walk went on after the target", [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const PlantedModel p = planted_model(c.n, 10, false);
      const RawModel raw = c.target ? p.raw : random_model(rng, c.n, 3, 9, 14);
      const Tables<C, E> tables(raw);
      const uint32_t D = static_cast<uint32_t>(tables.counts.size());
      Solver solver(nullptr, raw.n, D, &tables.constant, tables.counts.data(), tables.lits.data(),
                    tables.coeffs.data(), -1, {&Entries::available, &Entries::create, &Entries::destroy});
      ASSERT_NE(solver.gpu_ctx(), nullptr);
      uint32_t n = 0;
      uint32_t w = (c.n + 63) / 64;
      E energy{};
      std::vector<uint64_t> words(w, 0);
      double tts = 0;
      typename Solver::Record rec{&n, &w, &energy, words.data(), &tts};
      const std::string target = std::to_string(p.energy);
      const KeyValue with_target[] = {{"target_energy", target.c_str()}, {nullptr, nullptr}};
      const KeyValue no_params[] = {{nullptr, nullptr}};
      launch_log().clear();
      EXPECT_EQ(solver.search(&rec, c.target ? with_target : no_params), nullptr);
      const uint32_t took = chunks_taken(device_chunks(launch_log().take(), 256));

      if (c.target) {
        EXPECT_TRUE(energy == E(p.energy));
        EXPECT_EQ(words, p.words);
      } else {
        const MaskModel mm(raw);
        EXPECT_TRUE(energy == mm.sorted_all<E>().front().first);
        EXPECT_TRUE(mm.energy_as<E>(words[0]) == energy);
      }
      if (c.launches == kNone) {
        EXPECT_EQ(took, 0u);
      } else if (c.launches == kSome) {
        EXPECT_GT(took, 0u);
      }
      EXPECT_EQ(solver.info_pairs()[1], std::make_pair(std::string("gpu_branches"), std::to_string(took)));
      if (c.target) {
        EXPECT_LE(solver.cpu_branches() + took, 256u);
      } else {
        EXPECT_EQ(solver.cpu_branches() + took, 256u);
      }
    }
  });
  solver_runtime = nullptr;
}

// The context-free entry prepares the devices itself: optimum, device lines
// and the closing line; no device means no output at all.
TEST(GpuWorkerRun, PreparesItsOwnDevices) {
  using C = int32_t;
  using E = int64_t;
  std::mt19937_64 rng(0xd0d0);
  const RawModel raw = random_model(rng, 17, 4, 9, 12);
  const Tables<C, E> tables(raw);
  const DeltaModel<C, E> dm = tables.model("ExhaustiveSolver");
  const MaskModel mm(raw);
  const E brute = mm.sorted_all<E>().front().first;

  struct Hand {
    E best = exhaustive_cuda::largest_energy<E>();
    uint64_t word = 0;
    int reports = 0;
  };
  const auto hook = [](E energy, const uint64_t* words, uint32_t count, void* data) {
    auto* hand = static_cast<Hand*>(data);
    EXPECT_EQ(count, 1u);
    EXPECT_LT(energy, hand->best) << "improvements are strict";
    hand->best = energy;
    hand->word = words[0];
    ++hand->reports;
  };
  {
    SCOPED_TRACE("two devices");
    device::EmulatedRuntime runtime(emulated_devices(2));
    std::atomic<uint32_t> counter{0};
    exhaustive::SharedBestCell<E> shared(exhaustive_cuda::largest_energy<E>());
    Hand hand;
    launch_log().clear();
    testing::internal::CaptureStdout();
    exhaustive_cuda::worker_run_impl<C, E>(runtime, logged_kernel<C, E>(), dm, 256, 8, &counter, &shared, hook, &hand,
                                           true, IntTraits<E>::kMin, nullptr, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "GPU 0: emulated-0 sm=1 chunk=2\nGPU 1: emulated-1 sm=3 chunk=6\nGPU worker finished. best_energy=" +
                       IntTraits<E>::to_string(brute) + "\n");
    EXPECT_TRUE(hand.best == brute);
    EXPECT_TRUE(mm.energy_as<E>(hand.word) == brute);
    EXPECT_TRUE(shared.load() == brute);
    for (const LaunchRecord& l : launch_log().take()) EXPECT_EQ(l.shared, 0u);
    EXPECT_EQ(runtime.live_device_buffers(0) + runtime.live_device_buffers(1), 0u);
    EXPECT_EQ(runtime.live_streams(), 0u);
  }
  {
    SCOPED_TRACE("no device");
    device::EmulatedRuntime runtime({});
    std::atomic<uint32_t> counter{0};
    exhaustive::SharedBestCell<E> shared(5);
    Hand hand;
    testing::internal::CaptureStdout();
    exhaustive_cuda::worker_run_impl<C, E>(runtime, logged_kernel<C, E>(), dm, 256, 8, &counter, &shared, hook, &hand,
                                           true, IntTraits<E>::kMin, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(hand.reports, 0);
    EXPECT_EQ(counter.load(), 0u);
  }
}

// A search on one device alone whose k-th runtime call from the start of
// the search fails with `status`; with k = 0, its first launch fails. The
// error line goes to standard output, which is sent to stderr, where a
// death test reads it.
void run_failing_search(uint64_t k, device::Status status) {
  using C = int32_t;
  using E = int64_t;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::mt19937_64 rng(0xdead);
  GpuSearchFixture<C, E> f(random_model(rng, 17, 3, 9, 12), 1);
  if (k == 0) {
    // Such a search makes the same calls every time up to its first
    // launch: a first one's log (stopped by its target after that launch)
    // tells where the next one launches first.
    exhaustive::SearchAlgorithm<C, E> dry(f.dm, nullptr, make_var_order(f.dm));
    dry.target_ = f.dm.energy_all_zero_;
    dry.has_target_ = true;
    const size_t before = f.runtime.calls().size();
    f.search(dry, 0);
    const std::vector<std::string> calls = f.runtime.calls();
    k = static_cast<uint64_t>(std::find(calls.begin() + before, calls.end(), "launch") - (calls.begin() + before)) + 1;
  }
  exhaustive::SearchAlgorithm<C, E> algo(f.dm, nullptr, make_var_order(f.dm));
  f.runtime.fail_call(k, status);
  f.search(algo, 0);
}

// A runtime failure during a search takes the CUDA error path, a failed
// launch included; nothing comes back as a result.
TEST(GpuSearchDriverDeathTest, ARuntimeFailureEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_failing_search(40, device::kErrorMemoryAllocation), ::testing::ExitedWithCode(1),
              "CUDA Error: out of memory at solvers/vexo_exhaustive/");
  EXPECT_EXIT(
      run_failing_search(0, device::kErrorInvalidConfiguration), ::testing::ExitedWithCode(1),
      "CUDA Error: invalid configuration argument at solvers/vexo_exhaustive/gpu_search_driver\\.hpp:[0-9]+\n$");
}

}  // namespace
}  // namespace vexo::testing_support
