// The runtime seam over emulated devices, for tests of drivers and host
// loops without nvcc or a GPU. Device memory is host memory tagged with its
// device and checked on every copy; each stream is a worker thread that runs
// its work in call order (kernels through their emulated entries, with as
// many resident blocks as the device's occupancy gives); events complete
// when the stream reaches them. Any call can be made to fail: fail_call(k)
// makes the k-th call from then on return an error, for the error paths.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vexo/device/runtime.hpp"

namespace vexo::device {

struct EmulatedDevice {
  DeviceProps props;
  // False for a device whose architecture the build has no code for: its
  // kernel queries fail with "no kernel image".
  bool has_image = true;

  // A small device: `multiprocessors` of 128 threads each, so a 64-thread
  // kernel keeps two blocks per multiprocessor resident.
  static EmulatedDevice small(std::string name, int multiprocessors = 1) {
    EmulatedDevice d;
    d.props.name = std::move(name);
    d.props.major = 8;
    d.props.minor = 6;
    d.props.multiprocessor_count = multiprocessors;
    d.props.max_threads_per_multiprocessor = 128;
    d.props.max_threads_per_block = 1024;
    d.props.max_grid_size = 2147483647;
    d.props.shared_mem_per_block = 48 * 1024;
    d.props.shared_mem_per_block_optin = 99 * 1024;
    d.props.shared_mem_per_multiprocessor = 100 * 1024;
    d.props.total_global_mem = size_t{64} << 20;
    return d;
  }
};

class EmulatedRuntime final : public Runtime {
 public:
  explicit EmulatedRuntime(std::vector<EmulatedDevice> devices) : devices_(std::move(devices)) {}
  EmulatedRuntime(const EmulatedRuntime&) = delete;
  EmulatedRuntime& operator=(const EmulatedRuntime&) = delete;

  ~EmulatedRuntime() override {
    std::map<Stream*, std::shared_ptr<Stream>> streams;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      streams.swap(streams_);
    }
    streams.clear();  // each drains its work and joins its thread
    for (auto& [ptr, block] : device_blocks_) ::operator delete(ptr, std::align_val_t{kAlignment});
    for (auto& [ptr, bytes] : host_blocks_) ::operator delete(ptr, std::align_val_t{kAlignment});
  }

  // The k-th call from now (k >= 1, every call but error_string counts)
  // returns `status` and does nothing else.
  void fail_call(uint64_t k, Status status = kErrorMemoryAllocation) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_at_ = calls_.size() + k;
    fail_status_ = status;
  }
  // Names of the calls made so far, in order ("malloc_async", ...).
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  size_t live_device_buffers(int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(device_blocks_.begin(), device_blocks_.end(),
                                             [&](const auto& entry) { return entry.second.device == device; }));
  }
  size_t live_host_buffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_blocks_.size();
  }
  size_t live_streams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.size();
  }
  // The device a device pointer belongs to, or -1 for any other address.
  int device_of(const void* ptr) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Block* block = find_block(ptr, 1);
    return block ? block->device : -1;
  }

  const char* error_string(Status status) override { return status_text(status); }

  Status get_device_count(int* count) override {
    return call("get_device_count", [&] {
      *count = static_cast<int>(devices_.size());
      return devices_.empty() ? kErrorNoDevice : kSuccess;
    });
  }
  Status get_device_properties(DeviceProps* props, int device) override {
    return call("get_device_properties", [&] {
      if (!valid_device(device)) return kErrorInvalidDevice;
      *props = devices_[device].props;
      return kSuccess;
    });
  }
  Status set_device(int device) override {
    return call("set_device", [&] {
      if (!valid_device(device)) return kErrorInvalidDevice;
      current_device() = device;
      return kSuccess;
    });
  }
  Status get_device(int* device) override {
    return call("get_device", [&] {
      *device = current_device();
      return kSuccess;
    });
  }
  Status device_synchronize() override {
    return call("device_synchronize", [&] {
      const int device = current_device();
      for (const auto& stream : streams_of(device)) stream->drain();
      return kSuccess;
    });
  }

  Status stream_create_non_blocking(StreamHandle* handle) override {
    return call("stream_create_non_blocking", [&] {
      auto stream = std::make_unique<Stream>(current_device());
      *handle = stream.get();
      std::lock_guard<std::mutex> lock(mutex_);
      streams_.emplace(stream.get(), std::move(stream));
      return kSuccess;
    });
  }
  Status stream_destroy(StreamHandle handle) override {
    return call("stream_destroy", [&] {
      std::shared_ptr<Stream> stream;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = streams_.find(static_cast<Stream*>(handle));
        if (it == streams_.end()) return kErrorInvalidResourceHandle;
        stream = std::move(it->second);
        streams_.erase(it);
      }
      return kSuccess;  // the stream finishes its work before it goes
    });
  }
  Status stream_synchronize(StreamHandle handle) override {
    return call("stream_synchronize", [&] {
      if (handle == nullptr) return kSuccess;
      Stream* stream = find_stream(handle);
      if (stream == nullptr) return kErrorInvalidResourceHandle;
      stream->drain();
      return kSuccess;
    });
  }

  Status event_create(EventHandle* handle) override {
    return call("event_create", [&] {
      auto event = std::make_unique<Event>();
      *handle = event.get();
      std::lock_guard<std::mutex> lock(mutex_);
      events_.emplace(event.get(), std::move(event));
      return kSuccess;
    });
  }
  Status event_destroy(EventHandle handle) override {
    return call("event_destroy", [&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return events_.erase(static_cast<Event*>(handle)) ? kSuccess : kErrorInvalidResourceHandle;
    });
  }
  Status event_record(EventHandle handle, StreamHandle stream_handle) override {
    return call("event_record", [&] {
      Event* event = find_event(handle);
      if (event == nullptr) return kErrorInvalidResourceHandle;
      const uint64_t generation = ++event->recorded;
      return enqueue(stream_handle, [event, generation] { event->completed.store(generation); });
    });
  }
  Status event_query(EventHandle handle) override {
    return call("event_query", [&] {
      Event* event = find_event(handle);
      if (event == nullptr) return kErrorInvalidResourceHandle;
      return event->completed.load() == event->recorded.load() ? kSuccess : kErrorNotReady;
    });
  }

  Status malloc(void** ptr, size_t bytes) override {
    return call("malloc", [&] { return allocate_device(ptr, bytes); });
  }
  Status malloc_async(void** ptr, size_t bytes, StreamHandle stream) override {
    return call("malloc_async", [&] {
      if (stream != nullptr && find_stream(stream) == nullptr) return kErrorInvalidResourceHandle;
      return allocate_device(ptr, bytes);
    });
  }
  Status free(void* ptr) override {
    return call("free", [&] {
      if (ptr == nullptr) return kSuccess;
      for (const auto& stream : streams_of(-1)) stream->drain();  // a free waits for the device
      return release_device(ptr);
    });
  }
  Status free_async(void* ptr, StreamHandle stream) override {
    return call("free_async", [&] {
      if (ptr == nullptr) return kSuccess;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!device_blocks_.count(ptr)) return kErrorInvalidValue;
      }
      return enqueue(stream, [this, ptr] { release_device(ptr); });
    });
  }
  Status malloc_host(void** ptr, size_t bytes) override {
    return call("malloc_host", [&] { return allocate_host(ptr, bytes); });
  }
  Status host_alloc(void** ptr, size_t bytes, unsigned) override {
    return call("host_alloc", [&] { return allocate_host(ptr, bytes); });
  }
  Status free_host(void* ptr) override {
    return call("free_host", [&] {
      if (ptr == nullptr) return kSuccess;
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = host_blocks_.find(ptr);
      if (it == host_blocks_.end()) return kErrorInvalidValue;
      ::operator delete(ptr, std::align_val_t{kAlignment});
      host_blocks_.erase(it);
      return kSuccess;
    });
  }

  Status memcpy(void* dst, const void* src, size_t bytes, CopyKind kind) override {
    return call("memcpy", [&] {
      const Status status = check_copy(dst, src, bytes, kind);
      if (status == kSuccess) copy_words(dst, src, bytes);
      return status;
    });
  }
  Status memcpy_async(void* dst, const void* src, size_t bytes, CopyKind kind, StreamHandle stream) override {
    return call("memcpy_async", [&] {
      const Status status = check_copy(dst, src, bytes, kind);
      if (status != kSuccess) return status;
      return enqueue(stream, [dst, src, bytes] { copy_words(dst, src, bytes); });
    });
  }
  Status memset(void* ptr, int value, size_t bytes) override {
    return call("memset", [&] {
      const Status status = check_device_range(ptr, bytes);
      if (status == kSuccess) set_bytes(ptr, value, bytes);
      return status;
    });
  }
  Status memset_async(void* ptr, int value, size_t bytes, StreamHandle stream) override {
    return call("memset_async", [&] {
      const Status status = check_device_range(ptr, bytes);
      if (status != kSuccess) return status;
      return enqueue(stream, [ptr, value, bytes] { set_bytes(ptr, value, bytes); });
    });
  }

  Status launch(const Kernel& kernel, const LaunchShape& shape, void** args, StreamHandle stream) override {
    return call("launch", [&] {
      const int device = current_device();
      if (kernel.emulate == nullptr) return kErrorInvalidDeviceFunction;
      if (!devices_[device].has_image) return kErrorNoKernelImage;
      const DeviceProps& props = devices_[device].props;
      if (shape.grid == 0 || shape.block == 0 || shape.block > static_cast<unsigned>(props.max_threads_per_block) ||
          shape.grid > static_cast<unsigned>(props.max_grid_size)) {
        return kErrorInvalidConfiguration;
      }
      if (shape.shared_bytes > dynamic_shared_limit(device, kernel)) return kErrorInvalidValue;
      const int per_multiprocessor = occupancy(props, static_cast<int>(shape.block), shape.shared_bytes);
      const unsigned resident = static_cast<unsigned>(std::max(1, per_multiprocessor * props.multiprocessor_count));
      EmulatedLaunch run = kernel.emulate(args);
      return enqueue(stream, [run = std::move(run), shape, resident] { run(shape, resident); });
    });
  }
  Status func_get_attributes(FuncAttributes* attributes, const Kernel& kernel) override {
    return call("func_get_attributes", [&] {
      const int device = current_device();
      if (kernel.emulate == nullptr) return kErrorInvalidDeviceFunction;
      if (!devices_[device].has_image) return kErrorNoKernelImage;
      *attributes = FuncAttributes{};
      attributes->num_regs = 32;
      attributes->max_threads_per_block = devices_[device].props.max_threads_per_block;
      attributes->max_dynamic_shared_size_bytes = static_cast<int>(dynamic_shared_limit(device, kernel));
      attributes->binary_version = devices_[device].props.major * 10 + devices_[device].props.minor;
      return kSuccess;
    });
  }
  Status func_set_max_dynamic_shared(const Kernel& kernel, int bytes) override {
    return call("func_set_max_dynamic_shared", [&] {
      const int device = current_device();
      if (kernel.emulate == nullptr) return kErrorInvalidDeviceFunction;
      if (!devices_[device].has_image) return kErrorNoKernelImage;
      if (bytes < 0 || static_cast<size_t>(bytes) > devices_[device].props.shared_mem_per_block_optin) {
        return kErrorInvalidValue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      shared_limits_[{device, reinterpret_cast<const void*>(kernel.emulate)}] = static_cast<size_t>(bytes);
      return kSuccess;
    });
  }
  Status occupancy_max_active_blocks(int* blocks, const Kernel& kernel, int block_size,
                                     size_t dynamic_shared_bytes) override {
    return call("occupancy_max_active_blocks", [&] {
      const int device = current_device();
      if (kernel.emulate == nullptr) return kErrorInvalidDeviceFunction;
      if (!devices_[device].has_image) return kErrorNoKernelImage;
      if (block_size <= 0) return kErrorInvalidValue;
      *blocks = occupancy(devices_[device].props, block_size, dynamic_shared_bytes);
      return kSuccess;
    });
  }

 private:
  static constexpr size_t kAlignment = 256;

  struct Block {
    int device;
    size_t bytes;
  };

  struct Event {
    std::atomic<uint64_t> recorded{0};
    std::atomic<uint64_t> completed{0};
  };

  // Runs its work in call order on its own thread.
  class Stream {
   public:
    explicit Stream(int device) : device_(device), worker_([this] { run(); }) {}
    ~Stream() {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      wake_.notify_all();
      worker_.join();
    }
    int device() const { return device_; }
    void push(std::function<void()> work) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
      }
      wake_.notify_all();
    }
    void drain() {
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
    }

   private:
    void run() {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and all work done
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        work();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
      }
    }

    int device_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once the members above exist
  };

  // Counts the call, logs it, and either injects the planned failure or runs it.
  template <class Body>
  Status call(const char* name, Body&& body) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.emplace_back(name);
      if (calls_.size() == fail_at_) return fail_status_;
    }
    if (devices_.empty() && std::strcmp(name, "get_device_count") != 0) return kErrorNoDevice;
    return body();
  }

  // The current device is per thread, as in the runtime; device 0 until set.
  int& current_device() {
    thread_local std::map<const EmulatedRuntime*, int> current;
    int& device = current[this];
    // An entry left by an earlier runtime at the same address is reset.
    if (!valid_device(device)) device = 0;
    return device;
  }
  bool valid_device(int device) const { return device >= 0 && device < static_cast<int>(devices_.size()); }

  // Work on the null stream runs at once; otherwise it queues on the stream.
  Status enqueue(StreamHandle handle, std::function<void()> work) {
    if (handle == nullptr) {
      work();
      return kSuccess;
    }
    Stream* stream = find_stream(handle);
    if (stream == nullptr) return kErrorInvalidResourceHandle;
    stream->push(std::move(work));
    return kSuccess;
  }
  Stream* find_stream(StreamHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = streams_.find(static_cast<Stream*>(handle));
    return it == streams_.end() ? nullptr : it->second.get();
  }
  // Streams of a device, or of every device for -1; shared, so a stream
  // that its owner destroys meanwhile lives on until the waits are done.
  std::vector<std::shared_ptr<Stream>> streams_of(int device) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Stream>> out;
    for (auto& [ptr, stream] : streams_) {
      if (device < 0 || stream->device() == device) out.push_back(stream);
    }
    return out;
  }
  Event* find_event(EventHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = events_.find(static_cast<Event*>(handle));
    return it == events_.end() ? nullptr : it->second.get();
  }

  Status allocate_device(void** ptr, size_t bytes) {
    const int device = current_device();
    if (bytes == 0) {
      *ptr = nullptr;
      return kSuccess;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    size_t used = 0;
    for (const auto& [p, block] : device_blocks_) used += block.device == device ? block.bytes : 0;
    if (used + bytes > devices_[device].props.total_global_mem) return kErrorMemoryAllocation;
    // Fresh device memory holds garbage; fill it so a missed clear shows.
    void* p = ::operator new(bytes, std::align_val_t{kAlignment});
    std::memset(p, 0xA5, bytes);
    device_blocks_.emplace(p, Block{device, bytes});
    *ptr = p;
    return kSuccess;
  }
  Status release_device(void* ptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = device_blocks_.find(ptr);
    if (it == device_blocks_.end()) return kErrorInvalidValue;
    ::operator delete(ptr, std::align_val_t{kAlignment});
    device_blocks_.erase(it);
    return kSuccess;
  }
  Status allocate_host(void** ptr, size_t bytes) {
    void* p = ::operator new(std::max<size_t>(bytes, 1), std::align_val_t{kAlignment});
    std::lock_guard<std::mutex> lock(mutex_);
    host_blocks_.emplace(p, bytes);
    *ptr = p;
    return kSuccess;
  }

  // The live device block holding [ptr, ptr + bytes), if any.
  const Block* find_block(const void* ptr, size_t bytes) const {
    const auto* p = static_cast<const unsigned char*>(ptr);
    auto it = device_blocks_.upper_bound(const_cast<void*>(ptr));
    if (it == device_blocks_.begin()) return nullptr;
    --it;
    const auto* base = static_cast<const unsigned char*>(it->first);
    if (p < base || p + bytes > base + it->second.bytes) return nullptr;
    return &it->second;
  }
  Status check_device_range(const void* ptr, size_t bytes) {
    if (bytes == 0) return kSuccess;
    std::lock_guard<std::mutex> lock(mutex_);
    return find_block(ptr, bytes) ? kSuccess : kErrorInvalidValue;
  }
  Status check_copy(void* dst, const void* src, size_t bytes, CopyKind kind) {
    if (bytes == 0) return kSuccess;
    std::lock_guard<std::mutex> lock(mutex_);
    const bool dst_device = kind == CopyKind::kHostToDevice || kind == CopyKind::kDeviceToDevice;
    const bool src_device = kind == CopyKind::kDeviceToHost || kind == CopyKind::kDeviceToDevice;
    if (dst_device && !find_block(dst, bytes)) return kErrorInvalidValue;
    if (src_device && !find_block(src, bytes)) return kErrorInvalidValue;
    return kSuccess;
  }

  // Copies and clears go through atomic accesses of the widest size the
  // alignment allows, so a kernel that polls memory with atomic loads while
  // a copy lands is not a data race under the emulation. Copies acquire and
  // release, as a stream's copies are ordered for a kernel that sees a
  // later one: a counter copied after a slot publishes the slot, and a
  // buffer a copy has read may be reused once the kernel saw what followed.
  static void copy_words(void* dst, const void* src, size_t bytes) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const auto aligned = [&](size_t a) {
      return reinterpret_cast<uintptr_t>(d) % a == 0 && reinterpret_cast<uintptr_t>(s) % a == 0 && bytes % a == 0;
    };
    if (aligned(8)) {
      copy_as<uint64_t>(d, s, bytes);
    } else if (aligned(4)) {
      copy_as<uint32_t>(d, s, bytes);
    } else {
      copy_as<unsigned char>(d, s, bytes);
    }
  }
  template <class T>
  static void copy_as(unsigned char* d, const unsigned char* s, size_t bytes) {
    for (size_t i = 0; i < bytes; i += sizeof(T)) {
      const T v = std::atomic_ref<T>(*reinterpret_cast<T*>(const_cast<unsigned char*>(s + i))).load(std::memory_order_acquire);
      std::atomic_ref<T>(*reinterpret_cast<T*>(d + i)).store(v, std::memory_order_release);
    }
  }
  static void set_bytes(void* ptr, int value, size_t bytes) {
    auto* d = static_cast<unsigned char*>(ptr);
    for (size_t i = 0; i < bytes; ++i) {
      std::atomic_ref<unsigned char>(d[i]).store(static_cast<unsigned char>(value), std::memory_order_relaxed);
    }
  }

  size_t dynamic_shared_limit(int device, const Kernel& kernel) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shared_limits_.find({device, reinterpret_cast<const void*>(kernel.emulate)});
    return it != shared_limits_.end() ? it->second : devices_[device].props.shared_mem_per_block;
  }

  // Blocks of `block_size` threads and `shared` dynamic bytes that fit on one
  // multiprocessor; 0 when the shared memory cannot fit at all.
  static int occupancy(const DeviceProps& props, int block_size, size_t shared) {
    if (shared > props.shared_mem_per_block_optin) return 0;
    int blocks = props.max_threads_per_multiprocessor / block_size;
    if (shared > 0 && props.shared_mem_per_multiprocessor > 0) {
      blocks = std::min(blocks, static_cast<int>(props.shared_mem_per_multiprocessor / shared));
    }
    return blocks;
  }

  const std::vector<EmulatedDevice> devices_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  uint64_t fail_at_ = 0;  // 1-based call number; 0 = none
  Status fail_status_ = kSuccess;
  std::map<void*, Block> device_blocks_;
  std::map<void*, size_t> host_blocks_;
  std::map<Stream*, std::shared_ptr<Stream>> streams_;
  std::map<Event*, std::unique_ptr<Event>> events_;
  std::map<std::pair<int, const void*>, size_t> shared_limits_;
};

}  // namespace vexo::device
