// The GPU entries of the six Kiln builds through their own C symbols, on
// this process's runtime: without a usable GPU the device count is 0 and
// nothing is printed, creating a GPU solver ends the process with the CUDA
// error line (or "No CUDA device found."), the null handles do nothing, and
// vexo_hash outside any search hashes without a bound.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kiln_test_support.hpp"

namespace {

using namespace vexo::kiln::testing;

template <class V>
class KilnGpuPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(build_.is_open()) << dlerror(); }

  template <class Fn>
  Fn entry(const char* name) {
    return build_.template entry<Fn>(name);
  }

  KilnBuild<V> build_;
};
TYPED_TEST_SUITE(KilnGpuPluginTest, KilnVariants, VariantNames);

TYPED_TEST(KilnGpuPluginTest, WithoutAGpuTheCountIsZeroAndCreateEndsTheProcess) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const int count = this->template entry<int (*)()>("vexo_kiln_gpu_device_count")();
  this->template entry<void (*)(void*)>("vexo_kiln_solver_destroy")(nullptr);
  this->template entry<void (*)(void*)>("vexo_kiln_sol_list_destroy")(nullptr);
  EXPECT_EQ(this->template entry<size_t (*)(const void*)>("vexo_kiln_sol_list_count")(nullptr), 0u);
  using Hash = uint64_t (*)(uint64_t, const uint64_t*);
  const uint64_t words[] = {1, 2};
  EXPECT_EQ(this->template entry<Hash>("vexo_hash")(2, words), 0x07ee86c281446befu);
  if (count > 0) GTEST_SKIP() << "a GPU is present";
  EXPECT_EQ(this->template entry<int (*)()>("vexo_kiln_init")(), 0);

  const RawModel raw = complete_maxcut(3);
  const Tables<C, E> t(raw);
  using Create = void* (*)(const void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*,
                           const C* const*, uint32_t);
  const Create create = this->template entry<Create>("vexo_kiln_solver_create");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        create(nullptr, t.n, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), 0);
      },
      ::testing::ExitedWithCode(1), "(CUDA Error: .* at solvers/vexo_kiln/|No CUDA device found\\.)");
}

}  // namespace
