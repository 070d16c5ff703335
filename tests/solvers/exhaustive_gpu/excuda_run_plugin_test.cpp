// The six exhaustive plug-in builds' search entries on this machine's real
// runtime: with no usable device the context-free GPU search returns at
// once, prints nothing (verbose or not) and takes no chunk.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"

namespace {

// Resolves a plug-in's two exported entries and runs the device-model search on a 20-variable
// model while no device is usable. Every output must stay untouched.
template <class C, class E>
void run_without_device(void* handle) {
  using Hook = void (*)(E, const uint64_t*, uint32_t, void*);
  using Cell = vexo::exhaustive::SharedBestCell<E>;
  using RunDm = void (*)(uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*, const C* const*,
                         uint32_t, uint32_t, std::atomic<uint32_t>*, Cell*, Hook, void*, uint32_t, E, const uint32_t*,
                         uint32_t);
  // dlsym returns an untyped address, so RunDm must match the exported function's parameters
  // exactly.
  auto run_dm = reinterpret_cast<RunDm>(dlsym(handle, "vexo_excuda_worker_run_dm"));
  auto run_new = reinterpret_cast<void (*)()>(dlsym(handle, "vexo_excuda_worker_run_new"));
  ASSERT_NE(run_dm, nullptr);
  ASSERT_NE(run_new, nullptr);
  // 20 variables, one quadratic term: -3 x0 x19.
  const E constant = 4;
  // Term counts indexed by degree: no linear terms and one quadratic term.
  const uint32_t counts[] = {0, 1};
  const uint32_t lits2[] = {0, 19};
  const C coeffs2[] = {-3};
  // A degree with no terms gets null literal and coefficient arrays.
  const uint32_t* lits[] = {nullptr, lits2};
  const C* coeffs[] = {nullptr, coeffs2};
  std::atomic<uint32_t> counter{0};
  Cell shared(constant);
  const Hook hook = [](E, const uint64_t*, uint32_t, void* calls) { ++*static_cast<int*>(calls); };
  int calls = 0;
  testing::internal::CaptureStdout();
  run_dm(20, 2, &constant, counts, lits, coeffs, 256, 8, &counter, &shared, hook, &calls, 1, E(-5), nullptr, 0);
  run_new();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A zero counter means no chunk was taken, and the shared cell still holds the constant, its
  // starting value.
  EXPECT_EQ(counter.load(), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(shared.load() == constant);
}

TEST(ExcudaRunPlugin, NoDeviceReturnsQuietly) {
  struct Build {
    const char* variant;
    void (*run)(void*);
  };
  const Build builds[] = {
      {"c16e32", run_without_device<int16_t, int32_t>},   {"c32e32", run_without_device<int32_t, int32_t>},
      {"c32e64", run_without_device<int32_t, int64_t>},   {"c64e64", run_without_device<int64_t, int64_t>},
      {"c64e128", run_without_device<int64_t, __int128>}, {"c128e128", run_without_device<__int128, __int128>},
  };
  for (const Build& b : builds) {
    SCOPED_TRACE(b.variant);
    // Each build is a separate library named after its coefficient and energy widths.
    const std::string path = std::string(VEXO_PLUGIN_DIR) + "/libfullscan_" + b.variant + ".so";
    // RTLD_LOCAL keeps each build's same-named symbols out of the global namespace, so builds
    // loaded in turn do not resolve to each other.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    b.run(handle);
    dlclose(handle);
  }
}

}  // namespace
