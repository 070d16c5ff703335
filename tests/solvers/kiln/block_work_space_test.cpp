// The device work space and the host sides of its rings on emulated
// devices: creation order, start contents and release; sizes requested for
// a work space far beyond 32-bit products; generator states never 0; the
// target ring's slot, count, id and upload order; the result ring's slot
// arithmetic, waiting and early end; and the back-off's sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <vector>

#include "recording_runtime.hpp"
#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/device_to_host_queue_host_data.hpp"
#include "solvers/vexo_kiln/device_vars.hpp"
#include "solvers/vexo_kiln/host_to_device_queue_host_data.hpp"
#include "solvers/vexo_kiln/host_wait_backoff.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"

namespace {

using namespace vexo::kiln;
using namespace vexo::device;
using vexo::kiln::testing::RecordingRuntime;

// Pairs a coefficient type with an energy type; the list covers six fixed-width combinations, from
// 16-bit coefficients up to 128-bit energies.
template <class C_, class E_>
struct V {
  using C = C_;
  using E = E_;
};
using FixedVariants = ::testing::Types<V<int16_t, int32_t>, V<int32_t, int32_t>, V<int32_t, int64_t>,
                                       V<int64_t, int64_t>, V<int64_t, __int128>, V<__int128, __int128>>;

// Raises global memory to 2^30 bytes so that every work space these tests create fits on the
// emulated device.
EmulatedDevice big_device() {
  EmulatedDevice d = EmulatedDevice::small("emu", 2);
  d.props.total_global_mem = size_t{1} << 30;
  return d;
}

// Copies count elements from the device to a new host vector, and expects the copy to succeed.
template <class T>
std::vector<T> read_back(Runtime& rt, const T* device_ptr, size_t count) {
  std::vector<T> out(count);
  EXPECT_EQ(rt.memcpy(out.data(), device_ptr, count * sizeof(T), CopyKind::kDeviceToHost), kSuccess);
  return out;
}

template <class T>
class BlockWorkSpaceTest : public ::testing::Test {};
TYPED_TEST_SUITE(BlockWorkSpaceTest, FixedVariants);

TYPED_TEST(BlockWorkSpaceTest, CreatesEveryBufferInOrderWithItsStartContentsAndReleasesThem) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  EmulatedRuntime emu({big_device()});
  RecordingRuntime rt(emu);
  StreamHandle stream = nullptr;
  ASSERT_EQ(rt.stream_create_non_blocking(&stream), kSuccess);
  vexo::DeviceDeltaModel<C, E> model{};
  model.var_count = 70;
  model.hi_term_count = 3;
  const WorkSpaceShape s{4, 64, 70, 2, 2, 8, 16};  // B, T, n, w, Pd, S, ST
  rt.clear();
  BlockWorkSpace<C, E> ws;
  ws.create(rt, model, stream, s);

  // Most buffers are allocated and then zeroed asynchronously on the stream, so they show up as
  // this pair of calls.
  const std::vector<std::string> pair = {"malloc_async", "memset_async"};
  std::vector<std::string> expected;
  const auto add = [&](std::vector<std::string> names, int times = 1) {
    for (int i = 0; i < times; ++i) expected.insert(expected.end(), names.begin(), names.end());
  };
  add(pair, 2);                                                                        // block bits A, B
  add({"malloc_async"});                                                               // deltas
  // Generator states are built in host memory and copied over; the stream is synchronized before
  // free_host because the asynchronous copy still reads the host buffer until then.
  add({"malloc_host", "malloc_async", "memcpy_async", "stream_synchronize", "free_host"});  // random
  add(pair, 4);                       // tabu ring, position, flags; counters
  add({"malloc_async"});              // term counters
  add(pair);                          // flip counter
  add(pair, 4);                       // result ring
  add({"stream_synchronize"});
  add(pair, 7);                       // target ring
  // The control block comes from a plain malloc rather than an asynchronous one.
  add({"malloc", "memset_async", "stream_synchronize"});  // control block
  EXPECT_EQ(rt.names(), expected);

  // Collects the size of each device allocation in the order it was made.
  std::vector<size_t> sizes;
  for (const auto& c : rt.calls()) {
    if (c.name == "malloc_async" || c.name == "malloc") sizes.push_back(c.bytes);
  }
  const size_t e = sizeof(E);
  const size_t r = sizeof(DeviceToHostAttr<E>);
  // With B=4, T=64, n=70, w=2: each block-bits buffer is 4*2*8=64 bytes; deltas hold B*n energies;
  // there is one 4-byte generator state per thread (4*64*4); the tabu ring is tenure 7 times B
  // four-byte entries; flags take one byte per block and variable (280); term counters scale with
  // the three higher-degree terms (3*4*2); the result ring has ST=16 slots; the target ring has
  // Pd*S=2*8=16 entries of 24 bytes plus B per-block entries; and the control block holds 8 words,
  // 32 bytes.
  EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 4 * 70 * e, 4 * 64 * 4, 7 * 4 * 4, 16, 280, 4 * 70 * 4, 3 * 4 * 2, 8,
                                        16 * 8, 16 * r, 16 * 2 * 8, 8, 16 * 24, 16 * 2 * 8, 16, 16, 8, 4 * 24,
                                        4 * 2 * 8, 32}));
  // What a launch is held against before any buffer is made.
  EXPECT_EQ((BlockWorkSpace<C, E>::device_bytes(s, 3)), std::accumulate(sizes.begin(), sizes.end(), size_t{0}));

  EXPECT_EQ(ws.model.var_count, 70u);
  EXPECT_EQ(ws.tabu.tenure, 7u);
  // The tabu ring starts with every entry all ones, 28 = tenure 7 times 4 blocks, while flags,
  // stamps, produced counters and the control block start at zero.
  EXPECT_EQ(read_back(rt, ws.tabu.ring, 28), std::vector<uint32_t>(28, 0xFFFFFFFFu));
  EXPECT_EQ(read_back(rt, ws.tabu.flags, 280), std::vector<uint8_t>(280, 0));
  EXPECT_EQ(read_back(rt, ws.results.stamps, 16), std::vector<uint64_t>(16, 0));
  EXPECT_EQ(read_back(rt, ws.targets.produced, 2), std::vector<uint64_t>(2, 0));
  EXPECT_EQ(read_back(rt, ws.control, 8), std::vector<uint32_t>(8, 0));
  // 256 states = 4 blocks * 64 threads, one per thread; none may be zero.
  for (uint32_t state : read_back(rt, ws.random.states, 256)) EXPECT_NE(state, 0u);

  // destroy frees every device buffer and also resets pointers and the tenure, so a second destroy
  // or a check of the fields sees an empty work space.
  ws.destroy(rt);
  EXPECT_EQ(emu.live_device_buffers(0), 0u);
  EXPECT_EQ(ws.bits_a.words, nullptr);
  EXPECT_EQ(ws.term_counters, nullptr);
  EXPECT_EQ(ws.targets.block_target_words, nullptr);
  EXPECT_EQ(ws.control, nullptr);
  EXPECT_EQ(ws.tabu.tenure, 0u);
  EXPECT_EQ(rt.stream_destroy(stream), kSuccess);
}

// With hi_term_count at 0 the term counters are skipped; the scope destroys the work space when
// the block ends, leaving no live buffers.
TEST(BlockWorkSpace, WithoutHigherDegreeTermsNoTermCountersAreMade) {
  EmulatedRuntime emu({big_device()});
  RecordingRuntime rt(emu);
  vexo::DeviceDeltaModel<int32_t, int64_t> model{};
  BlockWorkSpace<int32_t, int64_t> ws;
  {
    BlockWorkSpaceScope<int32_t, int64_t> scope(rt, ws);
    ws.create(rt, model, nullptr, WorkSpaceShape{2, 32, 10, 1, 1, 8, 8});
    EXPECT_EQ(ws.term_counters, nullptr);
  }
  EXPECT_EQ(emu.live_device_buffers(0), 0u);
}

TEST(BlockWorkSpace, SizesOfAHugeWorkSpaceAreRequestedUntruncated) {
  // B = 432, n = 10^7, 16-byte energies: the deltas alone take 69,120,000,000
  // bytes, which a 32-bit product would wrap.
  EmulatedRuntime emu({big_device()});
  RecordingRuntime rt(emu, size_t{1} << 20);
  ThreadVars<int64_t, __int128> tv;
  tv.blocks = 432;
  tv.threads_per_block = 64;
  tv.pools_per_device = 1;
  tv.slots_per_pool = 1728;
  tv.slots_total = 1728;
  // 10^7 variables in 64-bit words: 10^7 / 64 = 156250 words per assignment.
  const WorkSpaceShape shape = WorkSpaceShape::of(tv, 10000000);
  EXPECT_EQ(shape.words, 156250u);
  vexo::DeviceDeltaModel<int64_t, __int128> model{};
  BlockWorkSpace<int64_t, __int128> ws;
  ws.create(rt, model, nullptr, shape);
  std::vector<size_t> sizes;
  for (const auto& c : rt.calls()) {
    if (c.name == "malloc_async") sizes.push_back(c.bytes);
  }
  // 432 * 10^7 * 16 bytes = 69,120,000,000 for the deltas; counters take 432 * 10^7 * 4 bytes;
  // target words take 1728 slots * 156250 words * 8 bytes.
  EXPECT_THAT(sizes, ::testing::Contains(size_t{69120000000}));         // deltas
  EXPECT_THAT(sizes, ::testing::Contains(size_t{17280000000}));         // counters, B * n * 4
  EXPECT_THAT(sizes, ::testing::Contains(size_t{1728} * 156250 * 8));  // target words
  ws.destroy(rt);
  EXPECT_EQ(emu.live_device_buffers(0), 0u);
}

// 2^62 blocks multiplied by any buffer size overflows size_t, so create throws std::length_error
// before its first allocation and no device buffer is left live.
TEST(BlockWorkSpace, SizesThatLeaveSizeTAreRefusedBeforeAnyAllocation) {
  EmulatedRuntime emu({big_device()});
  vexo::DeviceDeltaModel<int32_t, int32_t> model{};
  BlockWorkSpace<int32_t, int32_t> ws;
  const size_t huge = size_t{1} << 62;
  EXPECT_THROW(ws.create(emu, model, nullptr, WorkSpaceShape{huge, 1, 64, 1, 1, 1, 1}), std::length_error);
  EXPECT_EQ(emu.live_device_buffers(0), 0u);
}

TEST(BlockWorkSpace, AGeneratorOutputOfZeroBecomesTheSubstituteState) {
  EmulatedRuntime emu({big_device()});
  vexo::DeviceDeltaModel<int32_t, int32_t> model{};
  BlockWorkSpace<int32_t, int32_t> ws;
  // An all-zero taus88 state yields 0 for ever.
  vexo::detail::tls_rng.state = vexo::Taus88{0, 0, 0};
  vexo::detail::tls_rng.seeded = true;
  ws.create(emu, model, nullptr, WorkSpaceShape{2, 3, 4, 1, 1, 8, 8});
  // B=2 and T=3 give six states, and each zero draw is replaced by the same nonzero substitute.
  EXPECT_EQ(read_back(emu, ws.random.states, 6), std::vector<uint32_t>(6, 0x9E3779B9u));
  ws.destroy(emu);
  // Reseeds this thread's generator so that later tests on the same thread do not inherit the
  // all-zero state.
  vexo::seed_thread_rng_for_testing(1, 2);
}

// A new thread's generator must seed itself on first use; two zero draws in a row would point to
// an unseeded all-zero state. random_below64(1) can only give 0, and each draw below 3 must stay
// in range.
TEST(KilnRandom, AFreshThreadSeedsItselfOnItsFirstRawDraw) {
  uint32_t a = 0;
  uint32_t b = 0;
  std::thread([&] {
    a = random_u32();
    b = random_u32();
  }).join();
  EXPECT_FALSE(a == 0 && b == 0);
  std::thread([] {
    EXPECT_EQ(random_below64(1), 0u);
    for (int i = 0; i < 100; ++i) EXPECT_LT(random_below64(3), 3u);
  }).join();
}

TEST(DeviceVars, CreatedFromTheThreadsSettings) {
  ThreadVars<int32_t, int64_t> tv;
  Options<int64_t> options(70);
  options.verbose = 2;
  options.time_limit = 1.5f;
  options.strategy = 1;
  tv.fill(options, 2, 1, 4, 1536, 2, nullptr, nullptr);
  const DeviceVars v = DeviceVars::create(tv, 70);
  EXPECT_EQ(v.var_count, 70u);
  // 70 variables need ceil(70/64) = 2 64-bit words.
  EXPECT_EQ(v.size64, 2u);
  EXPECT_EQ(v.verbose, 2u);
  EXPECT_EQ(v.time_limit, 1.5f);
  EXPECT_EQ(v.solpool_per_device, 4u);
  EXPECT_EQ(v.device, 1u);
  EXPECT_EQ(v.first_pool, 4u);
  EXPECT_EQ(v.max_threads_per_multiprocessor, 1536u);
  EXPECT_EQ(v.multiprocessor_count, 2u);
  EXPECT_EQ(v.slots_per_pool, tv.slots_per_pool);
  EXPECT_EQ(v.slots_total, tv.slots_total);
  EXPECT_EQ(v.strategy, 1u);
}

TEST(HostToDeviceQueue, FifthTargetOfPoolThreeGoesToEntrySixWithItsSequenceNumber) {
  EmulatedRuntime emu({big_device()});
  RecordingRuntime rt(emu);
  HostTimerScope timer_scope(HostTimer(0.0, 0, [] { return int64_t{0}; }));
  StreamHandle pool_stream = nullptr;
  ASSERT_EQ(rt.stream_create_non_blocking(&pool_stream), kSuccess);
  vexo::DeviceDeltaModel<int32_t, int64_t> model{};
  BlockWorkSpace<int32_t, int64_t> ws;
  const WorkSpaceShape shape{4, 32, 70, 2, 8, 2, 16};  // Pd = 8, S = 2
  ws.create(rt, model, nullptr, shape);
  HostToDeviceQueueHostData host(rt, ws.targets, shape);
  // Before any enqueue every entry is Void, and entries carry distinct ids.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(host.record(i).ga_type, GAType::Void);
  EXPECT_NE(host.record(0).id, host.record(1).id);

  HostToDeviceAttr rec{};
  rec.phase = 4;
  rec.ga_type = GAType::Mutation;
  rec.mode = 1;
  rec.half = 1;
  const uint64_t words[2] = {0x1234, 0x5};
  // Pool 3 with S=2 owns entries 6 and 7; targets 1 and 3 land in entry 6 and targets 2 and 4 in
  // entry 7, so the fifth wraps back to entry 6.
  for (int t = 1; t <= 4; ++t) host.enqueue(3, rec, words, pool_stream);
  // Clearing here leaves only the fifth enqueue's calls in the record.
  rt.clear();
  const uint64_t fifth[2] = {0xABCD, 0x3F};
  host.enqueue(3, rec, fifth, pool_stream);
  ASSERT_EQ(rt.stream_synchronize(pool_stream), kSuccess);

  EXPECT_EQ(host.produced(3), 5u);
  const auto calls = rt.calls();
  ASSERT_GE(calls.size(), 3u);
  const size_t entry = 6;  // 3 * S + (5 - 1) mod S
  EXPECT_EQ(calls[0].name, "memcpy_async");
  EXPECT_EQ(calls[0].dst, ws.targets.target_words + entry * 2);
  EXPECT_EQ(calls[0].bytes, 16u);
  EXPECT_EQ(calls[1].dst, ws.targets.targets + entry);
  EXPECT_EQ(calls[1].bytes, 24u);
  EXPECT_EQ(calls[2].dst, ws.targets.produced + 3);
  EXPECT_EQ(calls[2].bytes, 8u);
  // The words, the record and then the produced counter all go on the pool's stream, so the
  // counter reaches the device only after the entry's data.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[i].stream, pool_stream);

  const HostToDeviceAttr on_device = read_back(rt, ws.targets.targets + entry, 1)[0];
  // The id written to the device is the sequence number 5, not the id of the record passed in.
  EXPECT_EQ(on_device.id, 5u);
  EXPECT_EQ(on_device.phase, 4u);
  EXPECT_EQ(on_device.ga_type, GAType::Mutation);
  EXPECT_EQ(read_back(rt, ws.targets.target_words + entry * 2, 2), (std::vector<uint64_t>{0xABCD, 0x3F}));
  EXPECT_EQ(read_back(rt, ws.targets.produced, 8), (std::vector<uint64_t>{0, 0, 0, 5, 0, 0, 0, 0}));
  ws.destroy(rt);
  EXPECT_EQ(rt.stream_destroy(pool_stream), kSuccess);
}

// A stand-in kernel that runs until the test lets it end, so the
// completion event recorded behind it stays pending meanwhile.
struct HeldKernel {
  // Function-local statics: every launch of this kernel shares the same mutex, condition variable
  // and flag.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static bool& released() {
    static bool r = false;
    return r;
  }
  // The emulated body blocks until released() becomes true, which keeps the stream and the event
  // recorded behind it busy.
  static EmulatedLaunch emulate(void**) {
    return [](const LaunchShape&, unsigned) {
      std::unique_lock<std::mutex> lock(mutex());
      cv().wait(lock, [] { return released(); });
    };
  }
  // The flag is set under the lock before notifying, so a waiter that is just checking the
  // predicate cannot miss the release.
  static void release() {
    {
      std::lock_guard<std::mutex> lock(mutex());
      released() = true;
    }
    cv().notify_all();
  }
};

// The held kernel runs on main and done is recorded behind it; host reads go on the result stream;
// the ring has ST=8 slots of two words each.
struct ResultRingFixture {
  ResultRingFixture() : emu({big_device()}) {
    EXPECT_EQ(emu.stream_create_non_blocking(&main), kSuccess);
    EXPECT_EQ(emu.stream_create_non_blocking(&result), kSuccess);
    EXPECT_EQ(emu.event_create(&done), kSuccess);
    ws.create(emu, model, main, WorkSpaceShape{2, 32, 70, 2, 1, 8, 8});  // ST = 8
  }
  ~ResultRingFixture() {
    ws.destroy(emu);
    emu.event_destroy(done);
    emu.stream_destroy(main);
    emu.stream_destroy(result);
  }
  void launch_held_kernel() {
    // The flag is static, and an earlier test leaves it true, so it is reset before each launch.
    HeldKernel::released() = false;
    const Kernel k{nullptr, &HeldKernel::emulate, "held"};
    ASSERT_EQ(emu.launch(k, LaunchShape{1, 1, 0}, nullptr, main), kSuccess);
    ASSERT_EQ(emu.event_record(done, main), kSuccess);
  }
  // The stamp is written last, after the record and the words, because the host treats a matching
  // stamp as the sign that the slot is complete.
  void write_result(size_t slot, uint64_t stamp, int64_t energy, uint64_t w0) {
    DeviceToHostAttr<int64_t> r = DeviceToHostAttr<int64_t>::empty();
    r.id = 77;
    r.energy = energy;
    r.pool = 0;
    const uint64_t words[2] = {w0, 1};
    ASSERT_EQ(emu.memcpy(ws.results.records + slot, &r, sizeof r, CopyKind::kHostToDevice), kSuccess);
    ASSERT_EQ(emu.memcpy(ws.results.words + slot * 2, words, 16, CopyKind::kHostToDevice), kSuccess);
    ASSERT_EQ(emu.memcpy(ws.results.stamps + slot, &stamp, 8, CopyKind::kHostToDevice), kSuccess);
  }

  EmulatedRuntime emu;
  StreamHandle main = nullptr;
  StreamHandle result = nullptr;
  EventHandle done = nullptr;
  vexo::DeviceDeltaModel<int32_t, int64_t> model{};
  BlockWorkSpace<int32_t, int64_t> ws;
};

// With 8 slots, result 9 uses slot (9-1) mod 8 = 0, the slot result 1 used. Stamp 1 does not match
// 9, so dequeue backs off with sleeps of 1000 and 2000 µs, and it reads on the poll after the
// second sleep writes stamp 9.
TEST(DeviceToHostQueue, ResultNineIsReadFromSlotZeroOnceItsStampArrives) {
  ResultRingFixture f;
  f.launch_held_kernel();
  DeviceToHostQueueHostData<int64_t> host(f.emu, f.ws.results, 8, 2);
  // Until a record is read, the view holds the largest energy.
  EXPECT_EQ(host.view().record.energy, kLargestEnergy<int64_t>);
  f.write_result(0, 1, -3, 0xFF);  // result 1 still sits in slot 0
  std::vector<uint32_t> sleeps;
  const bool got = host.dequeue(9, f.result, f.done, [&](uint32_t us) {
    sleeps.push_back(us);
    if (sleeps.size() == 2) f.write_result(0, 9, -7, 0x5A);  // the kernel writes result 9
  });
  EXPECT_TRUE(got);
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 2000}));
  EXPECT_EQ(host.view().record.energy, -7);
  EXPECT_EQ(host.view().record.id, 77u);
  EXPECT_EQ(host.view().words[0], 0x5Au);
  EXPECT_EQ(host.view().words[1], 1u);
  // Lets the kernel end so that the fixture's teardown of streams and the event is not blocked.
  HeldKernel::release();
}

// Once done has completed, dequeue returns false at once, without sleeping or reading, even though
// slot (3-1) mod 8 = 2 holds stamp 3; try_read still collects it, and result 4 fails because its
// slot 3 holds stamp 0.
TEST(DeviceToHostQueue, AfterTheKernelEndedTheWaitReturnsAtOnceWithoutReading) {
  ResultRingFixture f;
  f.launch_held_kernel();
  HeldKernel::release();
  ASSERT_EQ(f.emu.stream_synchronize(f.main), kSuccess);
  f.write_result(2, 3, -9, 0x1);  // stamped, but the kernel has already ended
  DeviceToHostQueueHostData<int64_t> host(f.emu, f.ws.results, 8, 2);
  std::vector<uint32_t> sleeps;
  EXPECT_FALSE(host.dequeue(3, f.result, f.done, [&](uint32_t us) { sleeps.push_back(us); }));
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(host.view().record.energy, kLargestEnergy<int64_t>);
  // What the kernel wrote before it ended can still be collected.
  EXPECT_TRUE(host.try_read(3, f.result));
  EXPECT_EQ(host.view().record.energy, -9);
  EXPECT_FALSE(host.try_read(4, f.result));
}

// Sleeps double from 1000 µs and are capped at 10000; the predicate first holds on the seventh
// poll, so there are six sleeps. A predicate that holds at once means no sleep at all.
TEST(HostWaitBackoff, SleepsDoubleFromOneMillisecondUpToTen) {
  int polls = 0;
  std::vector<uint32_t> sleeps;
  host_wait_backoff([&] { return ++polls > 6; }, [&](uint32_t us) { sleeps.push_back(us); });
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 2000, 4000, 8000, 10000, 10000}));
  sleeps.clear();
  host_wait_backoff([] { return true; }, [&](uint32_t us) { sleeps.push_back(us); });
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
