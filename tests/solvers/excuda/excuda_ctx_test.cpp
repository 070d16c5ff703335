// The exhaustive plug-in's GPU context on emulated devices: the chunk split
// and its clamp, device discovery (no device, devices without code for this
// build), the context's sizes, copies and release, the per-search work
// space, and the CUDA error path at every checked call of context creation.
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "model_fixture.hpp"
#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "vexo/device/emulated_grid.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "vexo/device/no_device_runtime.hpp"

namespace {

using namespace vexo::testing_support;
using namespace vexo::exhaustive_cuda;
using vexo::device::CopyKind;
using vexo::device::EmulatedDevice;
using vexo::device::EmulatedRuntime;
using vexo::device::EmuThread;
using vexo::device::kSuccess;
using vexo::energy_t;

// Stands in for the search kernel: the context only queries it.
void idle_body(EmuThread&) {}
// Every test passes this same kernel to excuda_available, excuda_parallel_param and context
// creation; its body does nothing, and no test here launches it.
const vexo::device::Kernel kKernel{nullptr, &vexo::device::emulated_entry<&idle_body>, "idle"};

// The cases fit q = 4 × capacity and prefix bits = ceil(log2 q), capped at 20 and, for n above 10,
// at n − 10. For example, capacity 2049 gives q = 8196 and 14 bits, while n = 17 with capacity
// 2^20 gives 2^22, which is capped to 20 and then to 7. The clamp then raises anything below 8 to
// 8.
TEST(ExcudaSplit, PrefixBitsAndClamp) {
  struct Case {
    uint32_t n;
    uint64_t capacity;
    uint32_t bits, clamped;
  };
  const Case cases[] = {
      {30, 0, 0, 8},          // no multiprocessors: q = 0
      {10, 5000, 0, 8},       // n = 10 stops at once
      {11, 5000, 1, 8},       // n - 10 comes first
      {30, 2048, 13, 13},     // q = 8192 = 2^13
      {30, 2049, 14, 14},     // just above a power of two
      {40, 1 << 18, 20, 20},  // q = 2^20
      {40, 1 << 25, 20, 20},  // capped at 20
      {5, 2, 3, 8},           // n < 10: the n - 10 stop never applies
      {17, 1 << 20, 7, 8},    // n - 10
      {24, 4, 4, 8},
      {9, 1 << 20, 20, 8},    // e >= n becomes n - 1, then at least 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " capacity " + std::to_string(c.capacity));
    EXPECT_EQ(prefix_bits_for_capacity(c.n, c.capacity), c.bits);
    EXPECT_EQ(clamp_prefix_bits(c.bits, c.n), c.clamped);
  }
  // Above n − 1 the clamp lowers the value: 20 with n = 17 becomes 16.
  EXPECT_EQ(clamp_prefix_bits(20, 17), 16u);
  vexo::device::DeviceProps props;
  props.multiprocessor_count = 6;
  // A per-multiprocessor count of 0 counts as one block each: 6 multiprocessors give 6, while 3
  // blocks each give 18.
  EXPECT_EQ(resident_blocks(props, 0), 6u);
  EXPECT_EQ(resident_blocks(props, 3), 18u);
  props.shared_mem_per_block = 48 * 1024;
  props.shared_mem_per_block_optin = 99 * 1024;
  // Requests up to the 48 KiB default are granted as asked, and so are requests between it and the
  // 99 KiB opt-in limit. A request beyond the opt-in limit yields 0, meaning no shared memory.
  EXPECT_EQ(usable_shared_bytes(props, 40 * 1024), 40u * 1024);
  EXPECT_EQ(usable_shared_bytes(props, 60 * 1024), 60u * 1024);
  EXPECT_EQ(usable_shared_bytes(props, 100 * 1024), 0u);
  // With degree count 3 each variable takes 64 energies of shared memory: 64 × 16 = 1024 bytes for
  // __int128 and 64 × 4 = 256 for int32_t. With degree count 2 none is used.
  EXPECT_EQ(dynamic_shared_bytes<__int128>(20, 3), 20u * 1024);
  EXPECT_EQ(dynamic_shared_bytes<int32_t>(20, 3), 20u * 256);
  EXPECT_EQ(dynamic_shared_bytes<int64_t>(20, 2), 0u);
}

// A model with n variables: every variable in a linear term, a chain of
// quadratic terms, and (degree 3) a few cubic terms.
RawModel chain_model(uint32_t n, uint32_t degree_count) {
  RawModel m;
  m.n = n;
  m.constant = 1;
  m.tables.resize(degree_count);
  // Coefficients cycle through -2, -1, 0, 1, 2, so every fifth variable (2, 7, 12, ...) has a zero
  // linear term.
  for (uint32_t v = 0; v < n; ++v) m.tables[0].push_back({{v}, energy_t(int(v % 5) - 2)});
  if (degree_count >= 2) {
    // Pairs start only at even variables, so (0,1), (2,3), ... are disjoint; n = 20 gives ten of
    // them.
    for (uint32_t v = 0; v + 1 < n; v += 2) m.tables[1].push_back({{v, v + 1}, 3});
  }
  if (degree_count >= 3) {
    // One cubic term per four variables, with its middle literal negated; for n = 20 they start at
    // 0, 4, 8, 12 and 16, and this single degree-3 table is what contexts report as one higher
    // table.
    for (uint32_t v = 0; v + 2 < n; v += 4) m.tables[2].push_back({{v, (v + 1) | vexo::kNegatedBit, v + 2}, -5});
  }
  return m;
}

// Passes a Tables object's flattened arrays to excuda_ctx_create. With no degree tables, the
// count, literal and coefficient pointers go in as null instead of data() of empty vectors. A null
// order of length 0 leaves the context to build its own.
template <class C, class E>
std::unique_ptr<ExcudaCtx<C, E>> create(vexo::device::Runtime& rt, const Tables<C, E>& t,
                                        const uint32_t* order = nullptr, uint32_t order_length = 0) {
  const uint32_t D = static_cast<uint32_t>(t.counts.size());
  return excuda_ctx_create<C, E>(rt, kKernel, t.n, D, &t.constant, D ? t.counts.data() : nullptr,
                                 D ? t.lits.data() : nullptr, D ? t.coeffs.data() : nullptr, order, order_length);
}

// Three ways to have nothing usable: a runtime with no devices, one whose only device has no code
// for this build, and the no-device runtime. Each must answer unavailable, a parallel parameter of
// 8 and a null context, and must print nothing.
TEST(ExcudaCtx, NoUsableDeviceMeansNoContextQuietly) {
  const Tables<int32_t, int64_t> tables(chain_model(20, 3));
  EmulatedDevice old = EmulatedDevice::small("old");
  old.has_image = false;
  EmulatedRuntime none({});
  EmulatedRuntime only_old({old});
  vexo::device::NoDeviceRuntime absent;
  vexo::device::Runtime* runtimes[] = {&none, &only_old, &absent};
  for (vexo::device::Runtime* rt : runtimes) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(excuda_available(*rt, kKernel));
    // 8 is the clamp's floor, the same as the zero-capacity row of the split table.
    EXPECT_EQ(excuda_parallel_param<int64_t>(*rt, kKernel, 20, 3), 8u);
    EXPECT_EQ(create(*rt, tables), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST(ExcudaCtx, OneDeviceOfDegreeTwo) {
  const Tables<int32_t, int64_t> tables(chain_model(20, 2));
  EmulatedRuntime rt({EmulatedDevice::small("emu0", 2)});
  EXPECT_TRUE(excuda_available(rt, kKernel));
  // Two multiprocessors with two 64-thread blocks each: q = 16.
  EXPECT_EQ(excuda_parallel_param<int64_t>(rt, kKernel, 20, 2), 4u);
  auto ctx = create(rt, tables);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->var_count, 20u);
  // One 64-bit word holds all 20 variables: (20 + 63) / 64 = 1.
  EXPECT_EQ(ctx->words, 1u);
  EXPECT_EQ(ctx->degree_count, 2u);
  EXPECT_EQ(ctx->device_count, 1u);
  EXPECT_EQ(ctx->block_size, 64u);
  // The parallel parameter is 4 bits, but the context's prefix bits go through the clamp and
  // become 8.
  EXPECT_EQ(ctx->prefix_bits, 8u);
  // Degree count 2 needs no dynamic shared memory, matching dynamic_shared_bytes for two tables.
  EXPECT_EQ(ctx->shared_bytes, 0u);
  ASSERT_EQ(ctx->gpus.size(), 1u);
  const auto& gpu = ctx->gpus[0];
  EXPECT_EQ(gpu.device, 0);
  EXPECT_EQ(gpu.blocks, 4u);
  // No per-block value buffer is allocated for a degree-2 model; the degree-3 contexts below get
  // one.
  EXPECT_EQ(gpu.block_values, nullptr);
  EXPECT_NE(gpu.stream, nullptr);
  const auto model = tables.model();
  EXPECT_EQ(ctx->var_order, vexo::make_var_order(model));
  std::vector<uint32_t> device_order(20);
  // 80 bytes are the 20 four-byte order entries, copied back to check that the device copy matches
  // the host order.
  ASSERT_EQ(rt.memcpy(device_order.data(), gpu.var_order, 80, CopyKind::kDeviceToHost), kSuccess);
  EXPECT_EQ(device_order, ctx->var_order);
  EXPECT_EQ(gpu.model.var_count, 20u);
  // There are no tables of degree 3 or more, so the device model has no higher tables.
  EXPECT_EQ(gpu.model.hi_table_count, 0u);
  EXPECT_EQ(rt.device_of(gpu.model.term2_other), 0);
  // Destroying the context must free every device buffer and stream it created.
  ctx.reset();
  EXPECT_EQ(rt.live_device_buffers(0), 0u);
  EXPECT_EQ(rt.live_streams(), 0u);
}

TEST(ExcudaCtx, TwoDevicesSharedMemoryAndOrders) {
  struct Case {
    uint32_t n;
    uint64_t shared;     // what variants 1 and 3 get
    bool opted_in;       // above the 48 KiB default
    uint32_t blocks0;    // device 0: 1 multiprocessor
    uint32_t blocks1;    // device 1: 3 multiprocessors
  };
  // 128-bit energies: 1 KiB of shared memory per variable.
  const Case cases[] = {
      {20, 20 * 1024, false, 2, 6},
      {60, 60 * 1024, true, 1, 3},  // one block per multiprocessor fits 60 KiB
      {120, 0, false, 2, 6},        // beyond the opt-in limit: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n));
    const Tables<int64_t, __int128> tables(chain_model(c.n, 3));
    EmulatedRuntime rt({EmulatedDevice::small("emu0", 1), EmulatedDevice::small("emu1", 3)});
    auto ctx = create(rt, tables);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->device_count, 2u);
    EXPECT_EQ(ctx->shared_bytes, c.shared);
    const auto calls = rt.calls();
    // The opt-in call is made once per device, and only when the shared size exceeds the 48 KiB
    // default; so 60 KiB on two devices gives 2 calls.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "func_set_max_dynamic_shared"), c.opted_in ? 2 : 0);
    ASSERT_EQ(ctx->gpus.size(), 2u);
    // With 20 KiB each multiprocessor keeps 2 blocks, and 60 KiB leaves room for only 1. At 120
    // KiB no shared memory is used, so the count goes back to 2.
    EXPECT_EQ(ctx->gpus[0].blocks, c.blocks0);
    EXPECT_EQ(ctx->gpus[1].blocks, c.blocks1);
    for (int d = 0; d < 2; ++d) {
      const auto& gpu = ctx->gpus[d];
      EXPECT_EQ(gpu.device, d);
      ASSERT_NE(gpu.block_values, nullptr);
      EXPECT_EQ(rt.device_of(gpu.block_values), d);
      std::vector<uint64_t> values(gpu.blocks);
      // There is one 8-byte value per block; a successful copy of blocks × 8 bytes shows the
      // buffer is at least that large and on the right device.
      EXPECT_EQ(rt.memcpy(values.data(), gpu.block_values, gpu.blocks * 8, CopyKind::kDeviceToHost), kSuccess);
      EXPECT_EQ(rt.device_of(gpu.model.hi_literals), d);
      // The cubic table is the single higher table.
      EXPECT_EQ(gpu.model.hi_table_count, 1u);
    }
    ctx.reset();
    // Release must leave no buffer on either device.
    EXPECT_EQ(rt.live_device_buffers(0) + rt.live_device_buffers(1), 0u);
  }

  // A given order is used only when its length is n.
  const Tables<int64_t, __int128> tables(chain_model(20, 3));
  EmulatedRuntime rt({EmulatedDevice::small("emu0")});
  std::vector<uint32_t> reversed(20);
  for (uint32_t p = 0; p < 20; ++p) reversed[p] = 19 - p;
  // Length 20 equals n, so the reversed order is kept; length 19 does not, and the context falls
  // back to make_var_order.
  EXPECT_EQ(create(rt, tables, reversed.data(), 20)->var_order, reversed);
  EXPECT_EQ(create(rt, tables, reversed.data(), 19)->var_order, vexo::make_var_order(tables.model()));
}

TEST(ExcudaCtx, DevicesWithoutCodeAreSkipped) {
  const Tables<int16_t, int32_t> tables(chain_model(18, 2));
  EmulatedDevice old = EmulatedDevice::small("old", 4);
  old.has_image = false;
  EmulatedRuntime rt({old, EmulatedDevice::small("emu1", 2), old});
  EXPECT_TRUE(excuda_available(rt, kKernel));
  // The two devices without code have 4 multiprocessors each but add nothing. Only emu1's two
  // multiprocessors of two blocks count, giving q = 16, that is, 4 bits.
  EXPECT_EQ(excuda_parallel_param<int32_t>(rt, kKernel, 18, 2), 4u);  // only emu1 counts
  auto ctx = create(rt, tables);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->device_count, 1u);
  ASSERT_EQ(ctx->gpus.size(), 1u);
  // The context keeps the runtime's ordinal, 1, not the device's position among usable devices.
  EXPECT_EQ(ctx->gpus[0].device, 1);
}

TEST(ExBlockWorkSpace, StartStateAndRelease) {
  struct Case {
    uint32_t degree_count;
    bool term_words;  // only with terms of degree 3 or more
  };
  for (const Case c : {Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE("degree " + std::to_string(c.degree_count));
    const Tables<int32_t, int64_t> tables(chain_model(20, c.degree_count));
    EmulatedRuntime rt({EmulatedDevice::small("emu0")});
    auto ctx = create(rt, tables);
    ASSERT_NE(ctx, nullptr);
    auto& gpu = ctx->gpus[0];
    // B blocks, n variables and W words per assignment size every per-block buffer below.
    const uint32_t B = 3, n = 20, W = 1;
    const size_t before = rt.live_device_buffers(0);
    // The work space takes the context's device model and stream; as checked next, its model holds
    // the context's coefficient pointers.
    auto ws = ExBlockWorkSpace<int32_t, int64_t>::create(rt, gpu.model, B, n, W, gpu.stream);
    EXPECT_EQ(ws.model.coeff1, gpu.model.coeff1);
    int64_t best = 0;
    ASSERT_EQ(rt.memcpy(&best, ws.best_energy, 8, CopyKind::kDeviceToHost), kSuccess);
    // The best energy starts at the type's maximum, so any energy the search finds improves on it.
    EXPECT_EQ(best, INT64_MAX);
    // Host buffers are preset to 1, so reading zeros proves the device buffers were cleared.
    std::vector<uint64_t> words(B * W, 1);
    ASSERT_EQ(rt.memcpy(words.data(), ws.block_bits, B * W * 8, CopyKind::kDeviceToHost), kSuccess);
    EXPECT_EQ(words, std::vector<uint64_t>(B * W, 0));
    ASSERT_EQ(rt.memcpy(words.data(), ws.block_best_bits, B * W * 8, CopyKind::kDeviceToHost), kSuccess);
    EXPECT_EQ(words, std::vector<uint64_t>(B * W, 0));
    // Copying one word past B × W fails: the buffer holds no more than B × W words.
    EXPECT_NE(rt.memcpy(words.data(), ws.block_best_bits, B * W * 8 + 8, CopyKind::kDeviceToHost), kSuccess);
    std::vector<uint32_t> var_words(B * n, 1);
    ASSERT_EQ(rt.memcpy(var_words.data(), ws.block_var_words, B * n * 4, CopyKind::kDeviceToHost), kSuccess);
    EXPECT_EQ(var_words, std::vector<uint32_t>(B * n, 0));
    for (uint32_t* scratch : {ws.scratch_a, ws.scratch_b, ws.scratch_c}) {
      uint32_t v = 1;
      ASSERT_EQ(rt.memcpy(&v, scratch, 4, CopyKind::kDeviceToHost), kSuccess);
      EXPECT_EQ(v, 0u);
    }
    // Only the sizes of these two buffers are checked, not their contents.
    std::vector<int64_t> values(B * n);
    EXPECT_EQ(rt.memcpy(values.data(), ws.block_var_values, B * n * 8, CopyKind::kDeviceToHost), kSuccess);
    EXPECT_EQ(rt.memcpy(values.data(), ws.block_best_energy, B * 8, CopyKind::kDeviceToHost), kSuccess);
    // The per-block term words exist only for models with terms of degree 3 or more.
    EXPECT_EQ(ws.block_term_words != nullptr, c.term_words);
    EXPECT_EQ(ws.reserved_a, nullptr);
    EXPECT_EQ(ws.reserved_d, nullptr);
    // destroy nulls the pointers and frees exactly the buffers create added, leaving the context's
    // own.
    ws.destroy(rt);
    EXPECT_EQ(ws.block_bits, nullptr);
    EXPECT_EQ(rt.live_device_buffers(0), before);
  }
  // largest_energy is the type's maximum, for the 128-bit type as well.
  EXPECT_EQ(largest_energy<int32_t>(), INT32_MAX);
  EXPECT_TRUE(largest_energy<__int128>() == vexo::IntTraits<__int128>::kMax);
}

// Every call of context creation but the device count is checked: a failure
// anywhere prints the error line and ends the process with status 1. A
// failed count means no device.
TEST(ExcudaCtxDeathTest, EveryCheckedCallOfCreationEndsTheProcess) {
  // A four-degree model on two devices gives creation many checked calls to fail one at a time.
  const Tables<int64_t, __int128> tables(chain_model(20, 4));
  const std::vector<EmulatedDevice> devices = {EmulatedDevice::small("emu0"), EmulatedDevice::small("emu1")};
  // A clean run first counts every runtime call that creation makes; the loop below fails each of
  // them in turn.
  size_t calls = 0;
  {
    EmulatedRuntime rt(devices);
    const auto ctx = create(rt, tables);
    ASSERT_NE(ctx, nullptr);
    calls = rt.calls().size();
  }
  {
    EmulatedRuntime rt(devices);
    // Call 1 is the device count; its failure means no device, so creation returns null without
    // printing.
    rt.fail_call(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create(rt, tables), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  ASSERT_GT(calls, 40u);
  for (size_t k = 2; k <= calls; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    // Each failure runs in a child process. Stdout is redirected to stderr because EXPECT_EXIT
    // matches its pattern against stderr, and the error line may come from any of the three
    // headers in the pattern.
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);
          EmulatedRuntime rt(devices);
          rt.fail_call(k);
          create(rt, tables);
        },
        testing::ExitedWithCode(1),
        "CUDA Error: out of memory at (solvers/vexo_exhaustive/excuda_ctx|include/vexo/"
        "(device/usable_devices|device_model_image))\\.hpp:[0-9]+\n");
  }
}

TEST(ExcudaCtxDeathTest, FailedReleaseEndsTheProcess) {
  const Tables<int32_t, int32_t> tables(chain_model(18, 3));
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        EmulatedRuntime rt({EmulatedDevice::small("emu0")});
        auto ctx = create(rt, tables);
        rt.fail_call(1, vexo::device::kErrorInvalidDevice);
        ctx.reset();
      },
      testing::ExitedWithCode(1), "CUDA Error: invalid device ordinal at solvers/vexo_exhaustive/excuda_ctx\\.hpp:");
}

}  // namespace
