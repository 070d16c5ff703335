// The RAII owners of device resources on an emulated device: each releases
// exactly once (also after a move), stream-ordered buffers work with their
// stream, events follow queued work, and a failed release takes the CUDA
// error path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "vexo/device/device_event.hpp"
#include "vexo/device/device_stream.hpp"
#include "vexo/device/emulated_grid.hpp"
#include "vexo/device/emulated_runtime.hpp"
#include "vexo/device/owned_buffer.hpp"

namespace {

using namespace vexo::device;

// Only thread 0 spins, on an acquire load, until the host sets the flag. This keeps the kernel,
// and anything queued after it on the stream, from finishing.
void wait_for_flag_body(EmuThread& dev, const uint32_t* flag) {
  if (dev.thread_index() != 0) return;
  while (EmuThread::load_acquire(flag) == 0) {
  }
}
const Kernel kWaitForFlag{nullptr, &emulated_entry<&wait_for_flag_body>, "wait_for_flag"};

TEST(DeviceResources, ReleaseOnceEvenAfterMoves) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0")});
  {
    DeviceStream stream(rt);
    DeviceBuffer<uint64_t> a(rt, 10);
    // b is allocated in stream order on stream. The pinned host buffer is counted separately from
    // the two device buffers.
    DeviceBuffer<uint64_t> b(rt, 5, stream.get());
    PinnedBuffer<uint64_t> pinned(rt, 10);
    EXPECT_EQ(rt.live_device_buffers(0), 2u);
    EXPECT_EQ(rt.live_host_buffers(), 1u);
    for (size_t i = 0; i < 10; ++i) pinned[i] = i * i;
    // a receives the squares 0..81, then b copies a[5..9], which is 25..81. The copies are
    // asynchronous, so the stream must be synchronized before back is read.
    ASSERT_EQ(rt.memcpy_async(a.get(), pinned.get(), a.bytes(), CopyKind::kHostToDevice, stream.get()), kSuccess);
    ASSERT_EQ(rt.memcpy_async(b.get(), a.get() + 5, b.bytes(), CopyKind::kDeviceToDevice, stream.get()), kSuccess);
    std::vector<uint64_t> back(5);
    ASSERT_EQ(rt.memcpy_async(back.data(), b.get(), b.bytes(), CopyKind::kDeviceToHost, stream.get()), kSuccess);
    stream.synchronize();
    EXPECT_EQ(back, (std::vector<uint64_t>{25, 36, 49, 64, 81}));

    DeviceBuffer<uint64_t> moved(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(moved.size(), 10u);
    // Move assignment releases b's old 5-element buffer, and moved's buffer now lives in b, so the
    // device count drops from 2 to 1.
    b = std::move(moved);  // frees b's old buffer
    EXPECT_EQ(rt.live_device_buffers(0), 1u);
    // The moved-from stream is left null, so only one live stream remains to be destroyed.
    DeviceStream other(std::move(stream));
    EXPECT_EQ(stream.get(), nullptr);
    EXPECT_EQ(rt.live_streams(), 1u);
  }
  // Leaving the scope releases each owner exactly once; moved-from owners release nothing.
  EXPECT_EQ(rt.live_device_buffers(0), 0u);
  EXPECT_EQ(rt.live_host_buffers(), 0u);
  EXPECT_EQ(rt.live_streams(), 0u);
}

TEST(DeviceResources, EventFollowsQueuedWork) {
  EmulatedRuntime rt({EmulatedDevice::small("emu0")});
  DeviceStream stream(rt);
  DeviceEvent event(rt);
  PinnedBuffer<uint32_t> flag(rt, 1);
  // The flag is written through atomic_ref because the emulated kernel reads it concurrently.
  std::atomic_ref<uint32_t>(flag[0]).store(0);
  uint32_t* flag_ptr = flag.get();
  void* args[] = {&flag_ptr};
  ASSERT_EQ(rt.launch(kWaitForFlag, {1, 1, 0}, args, stream.get()), kSuccess);
  event.record(stream.get());
  // The event was recorded behind the spinning kernel, so it cannot be complete until the release
  // store below lets the kernel return.
  EXPECT_FALSE(event.done());
  std::atomic_ref<uint32_t>(flag[0]).store(1, std::memory_order_release);
  stream.synchronize();
  EXPECT_TRUE(event.done());
}

TEST(DeviceResourcesDeathTest, FailedReleaseEndsTheProcess) {
  // The child sends standard output to stderr so the matcher sees the error line. fail_call(1)
  // makes the buffer's release the failing call, reported as out of memory at owned_buffer.hpp,
  // with exit code 1.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        EmulatedRuntime rt({EmulatedDevice::small("emu0")});
        DeviceBuffer<int> buffer(rt, 4);
        rt.fail_call(1);
        buffer.reset();
      },
      testing::ExitedWithCode(1), "CUDA Error: out of memory at include/vexo/device/owned_buffer\\.hpp:[0-9]+\n");
}

}  // namespace
