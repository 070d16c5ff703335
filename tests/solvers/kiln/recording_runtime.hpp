// A runtime decorator for the Kiln host tests: it forwards every call to an
// emulated runtime and records the sizes, targets and streams of the
// allocations, copies and clears. Allocations above a size limit are not
// made at all: they get distinct fake addresses whose clears and frees are
// recorded and dropped, so a work space far larger than the machine can be
// "created" and its requested sizes checked.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vexo/device/emulated_runtime.hpp"

namespace vexo::kiln::testing {

using namespace vexo::device;

// One logged runtime call: its name, byte count, destination (or the freed or cleared pointer),
// source and stream. Fields a call does not carry stay zero or null, as the name-only log overload
// leaves them.
struct RecordedCall {
  std::string name;
  size_t bytes = 0;
  const void* dst = nullptr;
  const void* src = nullptr;
  StreamHandle stream = nullptr;
};

// Every override logs and then forwards to the emulated runtime, except error_string and the three
// kernel-attribute queries, which forward without a record. Allocations, frees and clears pass
// through the fake-address check first.
class RecordingRuntime final : public Runtime {
 public:
  // The default limit is the largest size_t, which no allocation can exceed, so nothing is faked
  // unless a smaller limit is given.
  explicit RecordingRuntime(EmulatedRuntime& inner, size_t fake_above = ~size_t{0})
      : inner_(inner), fake_above_(fake_above) {}

  // Returns a copy taken under the lock, so a test can read it while worker threads keep logging.
  std::vector<RecordedCall> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Builds the names from one calls() snapshot, so they all describe the same moment.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls()) out.push_back(c.name);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  const char* error_string(Status s) override { return inner_.error_string(s); }
  Status get_device_count(int* c) override { return log("get_device_count"), inner_.get_device_count(c); }
  Status get_device_properties(DeviceProps* p, int d) override {
    return log("get_device_properties"), inner_.get_device_properties(p, d);
  }
  Status set_device(int d) override { return log("set_device"), inner_.set_device(d); }
  Status get_device(int* d) override { return log("get_device"), inner_.get_device(d); }
  Status device_synchronize() override { return log("device_synchronize"), inner_.device_synchronize(); }
  Status stream_create_non_blocking(StreamHandle* s) override {
    return log("stream_create_non_blocking"), inner_.stream_create_non_blocking(s);
  }
  Status stream_destroy(StreamHandle s) override { return log("stream_destroy"), inner_.stream_destroy(s); }
  Status stream_synchronize(StreamHandle s) override {
    // The stream is logged so a test can tell which stream was waited on.
    return log({"stream_synchronize", 0, nullptr, nullptr, s}), inner_.stream_synchronize(s);
  }
  Status event_create(EventHandle* e) override { return log("event_create"), inner_.event_create(e); }
  Status event_destroy(EventHandle e) override { return log("event_destroy"), inner_.event_destroy(e); }
  Status event_record(EventHandle e, StreamHandle s) override {
    return log("event_record"), inner_.event_record(e, s);
  }
  Status event_query(EventHandle e) override { return log("event_query"), inner_.event_query(e); }
  Status malloc(void** p, size_t b) override {
    // The size is logged before the fake check, so a faked allocation is recorded exactly like a
    // real one.
    log({"malloc", b});
    // A faked allocation reports success without reaching the inner runtime, which never learns of
    // that pointer.
    return fake(p, b) ? kSuccess : inner_.malloc(p, b);
  }
  Status malloc_async(void** p, size_t b, StreamHandle s) override {
    log({"malloc_async", b, nullptr, nullptr, s});
    return fake(p, b) ? kSuccess : inner_.malloc_async(p, b, s);
  }
  Status free(void* p) override {
    log({"free", 0, p});
    // A free erases the fake address, so a second free of the same address is no longer recognized
    // and goes to the inner runtime.
    return is_fake(p, true) ? kSuccess : inner_.free(p);
  }
  Status free_async(void* p, StreamHandle s) override {
    log({"free_async", 0, p, nullptr, s});
    return is_fake(p, true) ? kSuccess : inner_.free_async(p, s);
  }
  Status malloc_host(void** p, size_t b) override { return log({"malloc_host", b}), inner_.malloc_host(p, b); }
  Status host_alloc(void** p, size_t b, unsigned f) override {
    return log({"host_alloc", b}), inner_.host_alloc(p, b, f);
  }
  Status free_host(void* p) override { return log({"free_host", 0, p}), inner_.free_host(p); }
  Status memcpy(void* d, const void* s, size_t b, CopyKind k) override {
    return log({"memcpy", b, d, s}), inner_.memcpy(d, s, b, k);
  }
  Status memcpy_async(void* d, const void* s, size_t b, CopyKind k, StreamHandle st) override {
    return log({"memcpy_async", b, d, s, st}), inner_.memcpy_async(d, s, b, k, st);
  }
  Status memset(void* p, int v, size_t b) override {
    log({"memset", b, p});
    // A clear keeps the fake address registered because its allocation is still live; the clear is
    // recorded and then dropped.
    return is_fake(p, false) ? kSuccess : inner_.memset(p, v, b);
  }
  Status memset_async(void* p, int v, size_t b, StreamHandle s) override {
    log({"memset_async", b, p, nullptr, s});
    return is_fake(p, false) ? kSuccess : inner_.memset_async(p, v, b, s);
  }
  Status launch(const Kernel& k, const LaunchShape& sh, void** a, StreamHandle s) override {
    return log("launch"), inner_.launch(k, sh, a, s);
  }
  Status func_get_attributes(FuncAttributes* a, const Kernel& k) override {
    return inner_.func_get_attributes(a, k);
  }
  Status func_set_max_dynamic_shared(const Kernel& k, int b) override {
    return inner_.func_set_max_dynamic_shared(k, b);
  }
  Status occupancy_max_active_blocks(int* b, const Kernel& k, int bs, size_t sh) override {
    return inner_.occupancy_max_active_blocks(b, k, bs, sh);
  }

 private:
  // The call is taken by value and moved in under the mutex, so logging from several threads is
  // serialized.
  void log(RecordedCall c) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
  }
  void log(const char* name) { log(RecordedCall{name}); }

  // Fake addresses are 2^40 apart in a range no allocation uses.
  bool fake(void** p, size_t bytes) {
    // Sizes up to and including the limit go to the inner runtime; only strictly larger ones are
    // faked.
    if (bytes <= fake_above_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first fake is at 2^46 and each later one is 2^40 bytes higher. For example, fake_count_
    // values 0, 1 and 2 give 2^46, 2^46 + 2^40 and 2^46 + 2 * 2^40.
    const uintptr_t addr = (uintptr_t{1} << 46) + (fake_count_++) * (uintptr_t{1} << 40);
    fakes_.insert(addr);
    *p = reinterpret_cast<void*>(addr);
    return true;
  }
  // erase is true for frees and false for clears. The lookup matches p exactly, so a pointer
  // inside a fake block is not treated as fake.
  bool is_fake(void* p, bool erase) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = fakes_.find(reinterpret_cast<uintptr_t>(p));
    if (it == fakes_.end()) return false;
    if (erase) fakes_.erase(it);
    return true;
  }

  EmulatedRuntime& inner_;
  const size_t fake_above_;
  // It is mutable so the const calls() can lock it. It guards calls_, fakes_ and fake_count_.
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::set<uintptr_t> fakes_;
  // The counter only grows, so a freed fake address is never handed out again.
  uintptr_t fake_count_ = 0;
};

}  // namespace vexo::kiln::testing
