// HostToDeviceQueueHostData, the host side of one device's target rings:
// the per-pool counts of targets sent, and page-locked copies of every
// slot's record and words from which the asynchronous uploads read. A
// target goes up on its pool's stream as words, then record, then the new
// count, so the kernel sees the count only after the slot is complete.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "vexo/device/owned_buffer.hpp"
#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

class HostToDeviceQueueHostData {
 public:
  // Every page-locked record starts as a Void target of the current phase
  // with a fresh id (the ring overwrites ids with sequence numbers). The
  // calling thread must belong to a search (its phase timer is read).
  HostToDeviceQueueHostData(device::Runtime& rt, const HostToDeviceQueue& queue, const WorkSpaceShape& shape)
      : rt_(rt), queue_(queue), pools_(shape.pools), slots_(shape.slots_per_pool), words_(shape.words),
        produced_(shape.pools, 0),
        records_(rt, work_space_bytes("target slots", shape.pools, shape.slots_per_pool)),
        target_words_(rt, work_space_bytes("target words", shape.pools, shape.slots_per_pool, shape.words)) {
    std::fill_n(target_words_.get(), target_words_.size(), 0);
    for (size_t i = 0; i < records_.size(); ++i) {
      HostToDeviceAttr& r = records_[i];
      r = HostToDeviceAttr{};
      r.id = HostToDeviceAttr::next_id();
      r.phase = HostTimer::instance().phase();
      r.ga_type = GAType::Void;
    }
  }

  HostToDeviceQueueHostData(const HostToDeviceQueueHostData&) = delete;
  HostToDeviceQueueHostData& operator=(const HostToDeviceQueueHostData&) = delete;

  // Sends pool j's next target: s = produced[j] + 1 goes into entry
  // j*S + (s-1) mod S with its id set to s.
  void enqueue(uint32_t j, const HostToDeviceAttr& record, const uint64_t* words, device::StreamHandle stream) {
    const uint64_t s = ++produced_[j];
    const size_t i = j * slots_ + static_cast<size_t>((s - 1) % slots_);
    HostToDeviceAttr& r = records_[i];
    r = record;
    r.id = s;
    uint64_t* w = target_words_.get() + i * words_;
    std::copy(words, words + words_, w);
    VEXO_CUDA_CHECK(rt_, memcpy_async(queue_.target_words + i * words_, w, words_ * sizeof(uint64_t),
                                      device::CopyKind::kHostToDevice, stream));
    VEXO_CUDA_CHECK(rt_, memcpy_async(queue_.targets + i, &r, sizeof(HostToDeviceAttr),
                                      device::CopyKind::kHostToDevice, stream));
    VEXO_CUDA_CHECK(rt_, memcpy_async(queue_.produced + j, &r.id, sizeof(uint64_t), device::CopyKind::kHostToDevice,
                                      stream));
  }

  uint64_t produced(uint32_t j) const { return produced_[j]; }
  const HostToDeviceAttr& record(size_t i) const { return records_[i]; }

 private:
  device::Runtime& rt_;
  const HostToDeviceQueue queue_;
  const size_t pools_;
  const size_t slots_;
  const size_t words_;
  std::vector<uint64_t> produced_;
  device::PinnedBuffer<HostToDeviceAttr> records_;
  device::PinnedBuffer<uint64_t> target_words_;
};

}  // namespace vexo::kiln
