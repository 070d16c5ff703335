// BlockWorkSpace, the kernel's second argument: the device model record and
// every device buffer one device uses for one search, passed by value, so
// its layout is a kernel-argument format checked below per energy width.
// create() and destroy() go through the runtime seam, with every size
// worked out in size_t and refused when it overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "solvers/vexo_kiln/device_to_host_queue.hpp"
#include "solvers/vexo_kiln/host_to_device_queue.hpp"
#include "solvers/vexo_kiln/kiln_random.hpp"
#include "vexo/device/owned_buffer.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo::kiln {

struct BlockBitArray {
  uint64_t* words;  // B * w
};

struct BlockRandom {
  uint32_t* states;  // B * T, never 0
};

struct BlockTabuArray {
  static constexpr uint32_t kTenure = 7;
  uint32_t tenure;
  uint32_t pad;
  uint32_t* ring;      // tenure * B, every entry 0xFFFFFFFF
  uint32_t* position;  // B, 0
  uint8_t* flags;      // B * n, 0
};

static_assert(sizeof(BlockTabuArray) == 32);

// The counts a work space is sized from, widened to size_t: blocks B,
// threads per block T, variables n, words w, pools Pd, slots per pool S,
// result slots ST = S * Pd.
struct WorkSpaceShape {
  size_t blocks = 0;
  size_t threads = 0;
  size_t var_count = 0;
  size_t words = 0;
  size_t pools = 0;
  size_t slots_per_pool = 0;
  size_t slots_total = 0;

  template <class ThreadSettings>
  static WorkSpaceShape of(const ThreadSettings& tv, uint32_t n) {
    return WorkSpaceShape{tv.blocks,           tv.threads_per_block, n, (size_t{n} + 63) / 64, tv.pools_per_device,
                          tv.slots_per_pool, tv.slots_total};
  }
};

// a * b * c bytes, refused when it leaves size_t.
inline size_t work_space_bytes(const char* what, size_t a, size_t b, size_t c = 1) {
  size_t ab = 0;
  size_t abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) {
    throw std::length_error(std::string("BlockWorkSpace: the size of ") + what + " overflows");
  }
  return abc;
}

template <class C, class E>
struct BlockWorkSpace {
  // The terminate flag is the 32-bit word at byte 24 of the control block.
  static constexpr size_t kControlBytes = 32;
  static constexpr size_t kTerminateWord = 6;
  static constexpr uint32_t kZeroStateSubstitute = 0x9E3779B9u;

  DeviceDeltaModel<C, E> model;
  BlockBitArray bits_a;
  BlockBitArray bits_b;
  E* deltas;  // B * n, not initialised
  BlockRandom random;
  BlockTabuArray tabu;
  uint32_t* counters;  // B * n, 0
  void* reserved;
  uint16_t* term_counters;  // H * B, not initialised; null when H = 0
  uint64_t* flip_counter;   // 1, 0
  DeviceToHostQueue<E> results;
  HostToDeviceQueue targets;
  uint32_t* control;  // 32 bytes, 0

  // The size of each buffer create() makes for shape `s` and `hi_terms`
  // terms of degree 3 and more, in bytes (`random`: generator states).
  // create() allocates by it and device_bytes() sums it, so the launch
  // check and the allocations cannot drift apart. A size that leaves
  // size_t throws std::length_error naming the buffer.
  struct Sizes {
    size_t bits, deltas, random, tabu_ring, tabu_position, tabu_flags, counters, term_counters;
    size_t result_stamps, result_records, result_words;
    size_t targets, target_words, produced, consumed, pool_words, block_targets, block_target_words;
  };
  static Sizes sizes_of(const WorkSpaceShape& s, size_t hi_terms) {
    const size_t b = s.blocks;
    const size_t n = s.var_count;
    const size_t st = s.slots_total;
    const size_t slots = work_space_bytes("target slots", s.pools, s.slots_per_pool);
    Sizes z{};
    z.bits = work_space_bytes("block bits", b, s.words, 8);
    z.deltas = work_space_bytes("block deltas", b, n, sizeof(E));
    z.random = work_space_bytes("block random", b, s.threads);
    z.tabu_ring = work_space_bytes("tabu ring", BlockTabuArray::kTenure, b, 4);
    z.tabu_position = work_space_bytes("tabu position", b, 4);
    z.tabu_flags = work_space_bytes("tabu flags", b, n);
    z.counters = work_space_bytes("block counters", b, n, 4);
    z.term_counters = work_space_bytes("term counters", hi_terms, b, 2);
    z.result_stamps = work_space_bytes("result stamps", st, 8);
    z.result_records = work_space_bytes("result records", st, sizeof(DeviceToHostAttr<E>));
    z.result_words = work_space_bytes("result words", st, s.words, 8);
    z.targets = work_space_bytes("targets", slots, sizeof(HostToDeviceAttr));
    z.target_words = work_space_bytes("target words", slots, s.words, 8);
    z.produced = work_space_bytes("produced", s.pools, 8);
    z.consumed = work_space_bytes("consumed", s.pools, 8);
    z.pool_words = work_space_bytes("pool words", s.pools, 4);
    z.block_targets = work_space_bytes("block targets", b, sizeof(HostToDeviceAttr));
    z.block_target_words = work_space_bytes("block target words", b, s.words, 8);
    return z;
  }

  // Copies the model record and makes every buffer on `stream`; returns
  // when they are ready. The generator states come from the calling
  // thread's generator.
  void create(device::Runtime& rt, const DeviceDeltaModel<C, E>& device_model, device::StreamHandle stream,
              const WorkSpaceShape& s) {
    *this = BlockWorkSpace{};
    model = device_model;
    const Sizes z = sizes_of(s, device_model.hi_term_count);
    bits_a.words = zeroed<uint64_t>(rt, stream, z.bits);
    bits_b.words = zeroed<uint64_t>(rt, stream, z.bits);
    deltas = allocated<E>(rt, stream, z.deltas);
    create_random(rt, stream, z.random);
    tabu.tenure = BlockTabuArray::kTenure;
    tabu.ring = filled<uint32_t>(rt, stream, z.tabu_ring, 0xFF);
    tabu.position = zeroed<uint32_t>(rt, stream, z.tabu_position);
    tabu.flags = zeroed<uint8_t>(rt, stream, z.tabu_flags);
    counters = zeroed<uint32_t>(rt, stream, z.counters);
    if (z.term_counters > 0) term_counters = allocated<uint16_t>(rt, stream, z.term_counters);
    flip_counter = zeroed<uint64_t>(rt, stream, 8);

    results.stamps = zeroed<uint64_t>(rt, stream, z.result_stamps);
    results.records = zeroed<DeviceToHostAttr<E>>(rt, stream, z.result_records);
    results.words = zeroed<uint64_t>(rt, stream, z.result_words);
    results.count = zeroed<uint64_t>(rt, stream, 8);
    VEXO_CUDA_CHECK(rt, stream_synchronize(stream));

    targets.targets = zeroed<HostToDeviceAttr>(rt, stream, z.targets);
    targets.target_words = zeroed<uint64_t>(rt, stream, z.target_words);
    targets.produced = zeroed<uint64_t>(rt, stream, z.produced);
    targets.consumed = zeroed<uint64_t>(rt, stream, z.consumed);
    targets.pool_words = zeroed<uint32_t>(rt, stream, z.pool_words);
    targets.block_targets = zeroed<HostToDeviceAttr>(rt, stream, z.block_targets);
    targets.block_target_words = zeroed<uint64_t>(rt, stream, z.block_target_words);

    void* p = nullptr;
    VEXO_CUDA_CHECK(rt, malloc(&p, kControlBytes));
    control = static_cast<uint32_t*>(p);
    VEXO_CUDA_CHECK(rt, memset_async(control, 0, kControlBytes, stream));
    VEXO_CUDA_CHECK(rt, stream_synchronize(stream));
  }

  // The device memory create() takes for shape `s` and `hi_terms` terms of
  // degree 3 and more; none when it leaves size_t. Launch shapes are held
  // against a device's memory with it before any buffer is made.
  static std::optional<size_t> device_bytes(const WorkSpaceShape& s, size_t hi_terms) {
    Sizes z;
    try {
      z = sizes_of(s, hi_terms);
    } catch (const std::length_error&) {
      return std::nullopt;
    }
    size_t random_bytes = 0;
    if (__builtin_mul_overflow(z.random, size_t{4}, &random_bytes)) return std::nullopt;
    const size_t parts[] = {z.bits,           z.bits,           z.deltas,        random_bytes,
                            z.tabu_ring,      z.tabu_position,  z.tabu_flags,    z.counters,
                            z.term_counters,  8,                z.result_stamps, z.result_records,
                            z.result_words,   8,                z.targets,       z.target_words,
                            z.produced,       z.consumed,       z.pool_words,    z.block_targets,
                            z.block_target_words, kControlBytes};
    size_t total = 0;
    for (const size_t part : parts) {
      if (__builtin_add_overflow(total, part, &total)) return std::nullopt;
    }
    return total;
  }

  // Frees every buffer create() made and nulls its pointer.
  void destroy(device::Runtime& rt) {
    release(rt, bits_a.words);
    release(rt, bits_b.words);
    release(rt, deltas);
    release(rt, random.states);
    release(rt, tabu.ring);
    release(rt, tabu.position);
    release(rt, tabu.flags);
    tabu.tenure = 0;
    release(rt, counters);
    if (term_counters != nullptr) release(rt, term_counters);
    release(rt, flip_counter);
    release(rt, results.stamps);
    release(rt, results.records);
    release(rt, results.words);
    release(rt, results.count);
    release(rt, targets.targets);
    release(rt, targets.target_words);
    release(rt, targets.produced);
    release(rt, targets.consumed);
    release(rt, targets.pool_words);
    release(rt, targets.block_targets);
    release(rt, targets.block_target_words);
    release(rt, control);
  }

 private:
  template <class T>
  static T* allocated(device::Runtime& rt, device::StreamHandle stream, size_t bytes) {
    void* p = nullptr;
    VEXO_CUDA_CHECK(rt, malloc_async(&p, bytes, stream));
    return static_cast<T*>(p);
  }
  template <class T>
  static T* filled(device::Runtime& rt, device::StreamHandle stream, size_t bytes, int value) {
    T* p = allocated<T>(rt, stream, bytes);
    VEXO_CUDA_CHECK(rt, memset_async(p, value, bytes, stream));
    return p;
  }
  template <class T>
  static T* zeroed(device::Runtime& rt, device::StreamHandle stream, size_t bytes) {
    return filled<T>(rt, stream, bytes, 0);
  }
  template <class T>
  static void release(device::Runtime& rt, T*& p) {
    VEXO_CUDA_CHECK(rt, free(p));
    p = nullptr;
  }

  // One state per thread from the host thread's generator; 0 would keep a
  // device generator at 0 for ever, so it is replaced.
  void create_random(device::Runtime& rt, device::StreamHandle stream, size_t m) {
    const size_t bytes = work_space_bytes("block random", m, 4);
    device::PinnedBuffer<uint32_t> seeds(rt, m);
    for (size_t i = 0; i < m; ++i) {
      const uint32_t r = random_u32();
      seeds[i] = r != 0 ? r : kZeroStateSubstitute;
    }
    random.states = allocated<uint32_t>(rt, stream, bytes);
    VEXO_CUDA_CHECK(rt, memcpy_async(random.states, seeds.get(), bytes, device::CopyKind::kHostToDevice, stream));
    VEXO_CUDA_CHECK(rt, stream_synchronize(stream));
  }
};

// Releases a created work space when the owning scope ends, also when it
// ends by an exception.
template <class C, class E>
class BlockWorkSpaceScope {
 public:
  BlockWorkSpaceScope(device::Runtime& rt, BlockWorkSpace<C, E>& ws) : rt_(rt), ws_(ws) {}
  ~BlockWorkSpaceScope() { ws_.destroy(rt_); }
  BlockWorkSpaceScope(const BlockWorkSpaceScope&) = delete;
  BlockWorkSpaceScope& operator=(const BlockWorkSpaceScope&) = delete;

 private:
  device::Runtime& rt_;
  BlockWorkSpace<C, E>& ws_;
};

namespace detail {

// Offsets of the 128-bit builds; everything after the model moves down by
// 32 bytes with a 64-bit energy and by 40 with a 32-bit one.
template <class C, class E>
constexpr bool work_space_layout_is(size_t shift, size_t size) {
  using W = BlockWorkSpace<C, E>;
  return offsetof(W, model) == 0 && offsetof(W, bits_a) == 176 - shift && offsetof(W, bits_b) == 184 - shift &&
         offsetof(W, deltas) == 192 - shift && offsetof(W, random) == 200 - shift &&
         offsetof(W, tabu) == 208 - shift && offsetof(W, counters) == 240 - shift &&
         offsetof(W, reserved) == 248 - shift && offsetof(W, term_counters) == 256 - shift &&
         offsetof(W, flip_counter) == 264 - shift && offsetof(W, results) == 272 - shift &&
         offsetof(W, targets) == 304 - shift && offsetof(W, control) == 360 - shift && sizeof(W) == size;
}

}  // namespace detail

static_assert(detail::work_space_layout_is<__int128, __int128>(0, 368));
static_assert(detail::work_space_layout_is<int64_t, __int128>(0, 368));
static_assert(detail::work_space_layout_is<int64_t, int64_t>(32, 336));
static_assert(detail::work_space_layout_is<int32_t, int64_t>(32, 336));
static_assert(detail::work_space_layout_is<int32_t, int32_t>(40, 328));
static_assert(detail::work_space_layout_is<int16_t, int32_t>(40, 328));

}  // namespace vexo::kiln
