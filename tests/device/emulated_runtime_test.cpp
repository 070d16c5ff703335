// The emulated runtime that drivers and host loops are tested on: stream
// work in call order with kernels running asynchronously, events, checked
// device memory, occupancy and launch limits, per-thread current devices,
// and the injected failures that drive the CUDA error path.
#include "vexo/device/emulated_runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "vexo/device/emulated_grid.hpp"

namespace {

using namespace vexo::device;

// Each thread of block b adds b * 1000 + its index into cell b * block + t.
void add_index_body(EmuThread& dev, uint64_t* cells) {
  // Cells are laid out block by block, so thread t of block b owns cell b * block_dim + t.
  const size_t i = size_t{dev.block_index()} * dev.block_dim() + dev.thread_index();
  cells[i] += uint64_t{dev.block_index()} * 1000 + dev.thread_index();
}

// Spins until the host sets the flag, then marks the cell.
void wait_for_host_body(EmuThread& dev, const uint32_t* flag, uint32_t* cell) {
  if (dev.thread_index() != 0) return;
  while (EmuThread::load_acquire(flag) == 0) {
  }
  // Writing 7 only after the host's flag is seen lets the host tell, by reading the cell, whether
  // the kernel ran to its end.
  EmuThread::store_release(cell, 7u);
}

// Each kernel's entry is the emulated unpacker of its body's arguments, and the last field is the
// name; the first field is left null.
const Kernel kAddIndex{nullptr, &emulated_entry<&add_index_body>, "add_index"};
const Kernel kWaitForHost{nullptr, &emulated_entry<&wait_for_host_body>, "wait_for_host"};

TEST(EmulatedRuntime, StreamWorkRunsInCallOrder) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0", 2)});
  StreamHandle stream = nullptr;
  ASSERT_EQ(rt.stream_create_non_blocking(&stream), kSuccess);
  const unsigned grid = 5, block = 8;  // more blocks than the four resident ones
  const size_t count = size_t{grid} * block;
  std::vector<uint64_t> host(count);
  for (size_t i = 0; i < count; ++i) host[i] = i * 3;
  void* cells = nullptr;
  // Allocation, fill, copy, the two launches, the copy back and the free are all queued on one
  // stream and run in that order; the single synchronize waits for all of them.
  ASSERT_EQ(rt.malloc_async(&cells, count * 8, stream), kSuccess);
  // The 0xFF fill is overwritten by the following copy, so it shows up in the result only if the
  // order is broken.
  ASSERT_EQ(rt.memset_async(cells, 0xFF, count * 8, stream), kSuccess);
  ASSERT_EQ(rt.memcpy_async(cells, host.data(), count * 8, CopyKind::kHostToDevice, stream), kSuccess);
  void* args[] = {&cells};
  ASSERT_EQ(rt.launch(kAddIndex, {grid, block, 0}, args, stream), kSuccess);
  ASSERT_EQ(rt.launch(kAddIndex, {grid, block, 0}, args, stream), kSuccess);
  std::vector<uint64_t> back(count, 0);
  ASSERT_EQ(rt.memcpy_async(back.data(), cells, count * 8, CopyKind::kDeviceToHost, stream), kSuccess);
  ASSERT_EQ(rt.free_async(cells, stream), kSuccess);
  ASSERT_EQ(rt.stream_synchronize(stream), kSuccess);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t b = i / block, t = i % block;
    // Each launch adds b * 1000 + t once. For example, cell 9 (b 1, t 1) expects 27 + 2 * 1001 =
    // 2029.
    EXPECT_EQ(back[i], i * 3 + 2 * (b * 1000 + t)) << "cell " << i;
  }
  // The stream-ordered free has completed by the synchronize, so no buffer is left on device 0.
  EXPECT_EQ(rt.live_device_buffers(0), 0u);
  ASSERT_EQ(rt.stream_destroy(stream), kSuccess);
  EXPECT_EQ(rt.live_streams(), 0u);
}

TEST(EmulatedRuntime, KernelsRunAsynchronouslyAndEventsTrackThem) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0")});
  StreamHandle stream = nullptr;
  EventHandle event = nullptr;
  ASSERT_EQ(rt.stream_create_non_blocking(&stream), kSuccess);
  ASSERT_EQ(rt.event_create(&event), kSuccess);
  // An event that was never recorded queries as complete.
  EXPECT_EQ(rt.event_query(event), kSuccess);  // never recorded
  void* flag = nullptr;
  void* cell = nullptr;
  ASSERT_EQ(rt.malloc_host(&flag, 4), kSuccess);
  ASSERT_EQ(rt.malloc(&cell, 4), kSuccess);
  std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(flag)).store(0);
  ASSERT_EQ(rt.memset(cell, 0, 4), kSuccess);
  void* args[] = {&flag, &cell};
  ASSERT_EQ(rt.launch(kWaitForHost, {1, 1, 0}, args, stream), kSuccess);
  ASSERT_EQ(rt.event_record(event, stream), kSuccess);
  // The launch returned while the kernel still waits for the host.
  EXPECT_EQ(rt.event_query(event), kErrorNotReady);
  std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(flag)).store(1, std::memory_order_release);
  ASSERT_EQ(rt.stream_synchronize(stream), kSuccess);
  EXPECT_EQ(rt.event_query(event), kSuccess);
  uint32_t got = 0;
  // The 7 read back shows the kernel ran past its wait and stored into the cell.
  ASSERT_EQ(rt.memcpy(&got, cell, 4, CopyKind::kDeviceToHost), kSuccess);
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(rt.free(cell), kSuccess);
  EXPECT_EQ(rt.free_host(flag), kSuccess);
  EXPECT_EQ(rt.event_destroy(event), kSuccess);
  EXPECT_EQ(rt.stream_destroy(stream), kSuccess);
  EXPECT_EQ(rt.live_host_buffers(), 0u);
}

TEST(EmulatedRuntime, DeviceMemoryIsChecked) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0"), EmulatedDevice::small("emu1")});
  void* a = nullptr;
  ASSERT_EQ(rt.malloc(&a, 64), kSuccess);
  char host[128] = {};
  char* base = static_cast<char*>(a);
  struct Case {
    const char* what;
    void* dst;
    const void* src;
    size_t bytes;
    CopyKind kind;
    Status expected;
  };
  // a is 64 bytes. A copy is accepted only when its whole range lies inside the block: base + 60
  // plus 4 ends exactly at 64, while base + 1 plus 64 and base + 8 plus 64 both run past it.
  const Case cases[] = {
      {"whole block in", a, host, 64, CopyKind::kHostToDevice, kSuccess},
      {"tail in", base + 60, host, 4, CopyKind::kHostToDevice, kSuccess},
      {"one past the end in", base + 1, host, 64, CopyKind::kHostToDevice, kErrorInvalidValue},
      {"host address as device", host, host + 64, 8, CopyKind::kHostToDevice, kErrorInvalidValue},
      {"past the end out", host, base + 8, 64, CopyKind::kDeviceToHost, kErrorInvalidValue},
      {"inside out", host, base + 8, 56, CopyKind::kDeviceToHost, kSuccess},
  };
  for (const Case& c : cases) EXPECT_EQ(rt.memcpy(c.dst, c.src, c.bytes, c.kind), c.expected) << c.what;
  // 32 + 33 bytes ends at 65, one past the block, so the fill is refused.
  EXPECT_EQ(rt.memset(base + 32, 0, 33), kErrorInvalidValue);
  // The last byte of a still maps to device 0; an address outside any allocation maps to -1.
  EXPECT_EQ(rt.device_of(base + 63), 0);
  EXPECT_EQ(rt.device_of(host), -1);

  // Allocations belong to the current device, which is per thread.
  void* b = nullptr;
  // Setting device 1 on another thread does not change this thread's current device, which stays
  // 0, yet b is owned by device 1.
  std::thread other([&] {
    EXPECT_EQ(rt.set_device(1), kSuccess);
    EXPECT_EQ(rt.malloc(&b, 16), kSuccess);
  });
  other.join();
  int current = -1;
  EXPECT_EQ(rt.get_device(&current), kSuccess);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(rt.device_of(b), 1);
  // Only ordinals 0 and 1 exist.
  EXPECT_EQ(rt.set_device(2), kErrorInvalidDevice);

  EXPECT_EQ(rt.free(a), kSuccess);
  // A second free of the same pointer is refused, and the live counts stay consistent.
  EXPECT_EQ(rt.free(a), kErrorInvalidValue);
  EXPECT_EQ(rt.live_device_buffers(0), 0u);
  EXPECT_EQ(rt.live_device_buffers(1), 1u);
  EXPECT_EQ(rt.free(b), kSuccess);
}

// A grid of more blocks than the device's grid takes is refused as the
// runtime refuses it, before anything runs.
TEST(EmulatedRuntime, GridsAboveTheDevicesLimitAreRefused) {
  EmulatedDevice d = EmulatedDevice::small("emu0");
  // Lowering max_grid_size to 2 makes a 3-block grid exceed the limit, while a 2-block grid still
  // launches.
  d.props.max_grid_size = 2;
  EmulatedRuntime rt({d});
  void* cells = nullptr;
  ASSERT_EQ(rt.malloc(&cells, 3 * 64 * 8), kSuccess);
  void* args[] = {&cells};
  EXPECT_EQ(rt.launch(kAddIndex, {3, 64, 0}, args, nullptr), kErrorInvalidConfiguration);
  EXPECT_EQ(rt.launch(kAddIndex, {2, 64, 0}, args, nullptr), kSuccess);
  EXPECT_EQ(rt.free(cells), kSuccess);
}

TEST(EmulatedRuntime, OccupancyAndLaunchLimits) {
  EmulatedDevice no_image = EmulatedDevice::small("old");
  no_image.has_image = false;
  EmulatedRuntime rt({EmulatedDevice::small("emu0", 3), no_image});
  int blocks = -1;
  // With 64 threads and no shared memory, the occupancy query gives 2 blocks; 60 KiB of dynamic
  // shared memory brings it to 1 and 200 KiB to 0.
  EXPECT_EQ(rt.occupancy_max_active_blocks(&blocks, kAddIndex, 64, 0), kSuccess);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(rt.occupancy_max_active_blocks(&blocks, kAddIndex, 64, 60 * 1024), kSuccess);
  EXPECT_EQ(blocks, 1);  // shared memory per multiprocessor limits it
  EXPECT_EQ(rt.occupancy_max_active_blocks(&blocks, kAddIndex, 64, 200 * 1024), kSuccess);
  EXPECT_EQ(blocks, 0);

  void* cells = nullptr;
  ASSERT_EQ(rt.malloc(&cells, 64 * 8), kSuccess);
  void* args[] = {&cells};
  // A zero-block grid and a 2048-thread block are both refused as invalid configurations, and a
  // default-constructed Kernel is refused as an invalid device function.
  EXPECT_EQ(rt.launch(kAddIndex, {0, 64, 0}, args, nullptr), kErrorInvalidConfiguration);
  EXPECT_EQ(rt.launch(kAddIndex, {1, 2048, 0}, args, nullptr), kErrorInvalidConfiguration);
  EXPECT_EQ(rt.launch(Kernel{}, {1, 64, 0}, args, nullptr), kErrorInvalidDeviceFunction);
  // Above 48 KiB only after opting in, and never above the opt-in limit.
  EXPECT_EQ(rt.launch(kAddIndex, {1, 64, 60 * 1024}, args, nullptr), kErrorInvalidValue);
  EXPECT_EQ(rt.func_set_max_dynamic_shared(kAddIndex, 200 * 1024), kErrorInvalidValue);
  EXPECT_EQ(rt.func_set_max_dynamic_shared(kAddIndex, 60 * 1024), kSuccess);
  EXPECT_EQ(rt.launch(kAddIndex, {1, 64, 60 * 1024}, args, nullptr), kSuccess);
  EXPECT_EQ(rt.free(cells), kSuccess);

  // Device 1 has no kernel image, so attribute and occupancy queries for the kernel fail there.
  ASSERT_EQ(rt.set_device(1), kSuccess);
  FuncAttributes attributes;
  EXPECT_EQ(rt.func_get_attributes(&attributes, kAddIndex), kErrorNoKernelImage);
  EXPECT_EQ(rt.occupancy_max_active_blocks(&blocks, kAddIndex, 64, 0), kErrorNoKernelImage);
}

TEST(EmulatedRuntime, NoDevicesMeansEveryCallFails) {
  EmulatedRuntime rt({});
  int count = -1;
  // With no devices, the count is still written as 0 while the call reports kErrorNoDevice.
  EXPECT_EQ(rt.get_device_count(&count), kErrorNoDevice);
  EXPECT_EQ(count, 0);
  void* p = nullptr;
  EXPECT_EQ(rt.malloc(&p, 8), kErrorNoDevice);
  EXPECT_EQ(rt.set_device(0), kErrorNoDevice);
}

TEST(EmulatedRuntime, InjectedFailureHitsTheKthCall) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0")});
  // Calls are counted from here, so the third call, the first malloc, fails with the default
  // out-of-memory error.
  rt.fail_call(3);
  int count = 0;
  void* p = nullptr;
  EXPECT_EQ(rt.get_device_count(&count), kSuccess);
  EXPECT_EQ(rt.set_device(0), kSuccess);
  EXPECT_EQ(rt.malloc(&p, 8), kErrorMemoryAllocation);
  // The failed call leaves p untouched, yet it is still recorded in the call log, which lists both
  // mallocs.
  EXPECT_EQ(p, nullptr);  // a failed call does nothing
  EXPECT_EQ(rt.malloc(&p, 8), kSuccess);
  EXPECT_EQ(rt.free(p), kSuccess);
  EXPECT_THAT(rt.calls(), testing::ElementsAre("get_device_count", "set_device", "malloc", "malloc", "free"));
}

TEST(EmulatedRuntimeDeathTest, FailedCheckedCallPrintsTheErrorLineAndExits) {
  // The threadsafe style re-executes the test binary for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The error line goes to standard output; the child sends that to stderr,
  // where the death test reads it.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        EmulatedRuntime rt({EmulatedDevice::small("emu0")});
        rt.fail_call(1, kErrorInvalidDevice);
        VEXO_CUDA_CHECK(rt, set_device(0));
      },
      testing::ExitedWithCode(1),
      "CUDA Error: invalid device ordinal at tests/device/emulated_runtime_test\\.cpp:[0-9]+\n$");
}

}  // namespace
