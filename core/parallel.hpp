// The core's worker count and its parallel loop. A parallel loop starts T
// threads for the length of one call; they pull contiguous chunks (4 per
// worker, at most one per item) from an atomic counter. The first exception
// a worker raises stops further chunks and is rethrown on the caller's
// thread after every worker has been joined.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vexo {

// Worker count, read once per process from VEXO_NUM_THREADS (used when its
// strtol value, taken as a signed 32-bit number, is at least 1), otherwise
// the hardware concurrency; never below 1.
uint32_t thread_count();
// Parsing step of thread_count, exposed for tests: 0 when the text gives no
// usable count.
uint32_t parse_thread_count(const char* text);

// Loops of fewer items than this run on the caller's thread.
inline constexpr uint64_t kParallelMinItems = 1000;

struct ChunkPlan {
  uint64_t chunks;
  uint64_t length;
};

// chunks = min(4T, n), length = ceil(n / chunks); 64-bit throughout so a
// huge T cannot overflow into a zero chunk count.
inline ChunkPlan plan_chunks(uint64_t workers, uint64_t n) {
  const uint64_t chunks = std::max<uint64_t>(1, std::min<uint64_t>(4 * workers, n));
  return {chunks, (n + chunks - 1) / chunks};
}

namespace detail {

// Runs body(begin, end) over every chunk of [0, n) on `workers` threads.
// If a thread cannot be started, the started ones are joined and the
// caller's thread finishes the chunks still unclaimed, so the work is never
// left half done.
template <class ChunkBody>
void run_chunks(uint64_t workers, uint64_t n, ChunkBody&& body) {
  const ChunkPlan plan = plan_chunks(workers, n);
  std::atomic<uint64_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr first_error;
  std::once_flag error_once;

  auto work = [&]() {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        const uint64_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= plan.chunks) return;
        const uint64_t begin = k * plan.length;
        if (begin >= n) return;
        body(begin, std::min(begin + plan.length, n));
      }
    } catch (...) {
      std::call_once(error_once, [&] { first_error = std::current_exception(); });
      stop.store(true, std::memory_order_relaxed);
    }
  };

  std::vector<std::thread> threads;
  bool start_failed = false;
  try {
    threads.reserve(workers);
    for (uint64_t t = 0; t < workers; ++t) threads.emplace_back(work);
  } catch (const std::exception&) {
    // system_error from a thread start, or no memory for the handles.
    start_failed = true;
  }
  for (std::thread& th : threads) th.join();
  if (start_failed && !first_error) work();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace detail

// Calls f(i) once for every 0 <= i < n: on the caller's thread, in order,
// when there is one worker or fewer than 1000 items; otherwise on
// thread_count() workers. f may only touch state of its own index.
template <class F>
void par_for(uint64_t n, F&& f) {
  if (n == 0) return;
  const uint32_t workers = thread_count();
  if (workers <= 1 || n < kParallelMinItems) {
    for (uint64_t i = 0; i < n; ++i) f(i);
    return;
  }
  detail::run_chunks(workers, n, [&f](uint64_t begin, uint64_t end) {
    for (uint64_t i = begin; i < end; ++i) f(i);
  });
}

}  // namespace vexo
