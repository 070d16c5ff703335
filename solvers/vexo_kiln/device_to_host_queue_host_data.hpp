// DeviceToHostQueueHostData, the host side of one device's result ring:
// the count of results consumed, and page-locked buffers for one record,
// its words and a copy of one stamp. Results are read strictly in order:
// result seq lives in slot (seq-1) mod ST and is ready once that slot's
// stamp has reached seq.
#pragma once

#include <algorithm>
#include <cstdint>

#include "solvers/vexo_kiln/device_to_host_queue.hpp"
#include "solvers/vexo_kiln/host_wait_backoff.hpp"
#include "solvers/vexo_kiln/result_view.hpp"
#include "vexo/device/owned_buffer.hpp"
#include "vexo/device/runtime.hpp"

namespace vexo::kiln {

template <class E>
class DeviceToHostQueueHostData {
 public:
  DeviceToHostQueueHostData(device::Runtime& rt, const DeviceToHostQueue<E>& queue, size_t slots_total,
                            size_t words)
      : rt_(rt), queue_(queue), slots_total_(slots_total), words_(words), record_(rt, 1), words_buf_(rt, words),
        stamp_(rt, 1) {
    record_[0] = DeviceToHostAttr<E>::empty();
    std::fill_n(words_buf_.get(), words, 0);
    stamp_[0] = 0;
  }

  DeviceToHostQueueHostData(const DeviceToHostQueueHostData&) = delete;
  DeviceToHostQueueHostData& operator=(const DeviceToHostQueueHostData&) = delete;

  // Waits (with the back-off) until result seq is stamped or the kernel has
  // ended, as `kernel_done` tells; then reads the result into the buffers.
  // False when the kernel ended before the stamp was seen.
  bool dequeue(uint64_t seq, device::StreamHandle stream, device::EventHandle kernel_done,
               const BackoffSleeper& sleep = sleep_micros) {
    const size_t r = slot_of(seq);
    host_wait_backoff(
        [&] {
          if (ended(kernel_done)) return true;
          if (read_stamp(r, stream) >= seq) return true;
          return ended(kernel_done);
        },
        sleep);
    if (stamp_[0] < seq) return false;
    read_slot(r, stream);
    return true;
  }

  // Reads result seq when it is already stamped, without waiting: the
  // results a kernel wrote before it ended can still be collected.
  bool try_read(uint64_t seq, device::StreamHandle stream) {
    const size_t r = slot_of(seq);
    if (read_stamp(r, stream) < seq) return false;
    read_slot(r, stream);
    return true;
  }

  ResultView<E> view() const { return ResultView<E>{record_[0], words_buf_.get()}; }
  uint64_t stamp_copy() const { return stamp_[0]; }

  uint64_t consumed = 0;

 private:
  size_t slot_of(uint64_t seq) const { return static_cast<size_t>((seq - 1) % slots_total_); }

  bool ended(device::EventHandle event) { return rt_.event_query(event) == device::kSuccess; }

  uint64_t read_stamp(size_t r, device::StreamHandle stream) {
    VEXO_CUDA_CHECK(rt_, memcpy_async(stamp_.get(), queue_.stamps + r, sizeof(uint64_t),
                                      device::CopyKind::kDeviceToHost, stream));
    VEXO_CUDA_CHECK(rt_, stream_synchronize(stream));
    return stamp_[0];
  }

  void read_slot(size_t r, device::StreamHandle stream) {
    VEXO_CUDA_CHECK(rt_, memcpy_async(record_.get(), queue_.records + r, sizeof(DeviceToHostAttr<E>),
                                      device::CopyKind::kDeviceToHost, stream));
    VEXO_CUDA_CHECK(rt_, memcpy_async(words_buf_.get(), queue_.words + r * words_, words_ * sizeof(uint64_t),
                                      device::CopyKind::kDeviceToHost, stream));
    VEXO_CUDA_CHECK(rt_, stream_synchronize(stream));
  }

  device::Runtime& rt_;
  const DeviceToHostQueue<E> queue_;
  const size_t slots_total_;
  const size_t words_;
  device::PinnedBuffer<DeviceToHostAttr<E>> record_;
  device::PinnedBuffer<uint64_t> words_buf_;
  device::PinnedBuffer<uint64_t> stamp_;
};

}  // namespace vexo::kiln
