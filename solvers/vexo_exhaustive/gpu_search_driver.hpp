// The exhaustive GPU search driver: one worker per device takes as many
// chunks as its device keeps resident from the chunk counter it shares with
// the CPU threads, seeds the device best with the best the search knows,
// launches the search kernel over them slice by slice of their walks, hands
// every strict improvement to the search's callback and tests for a stop
// between launches. Each launch picks the kernel variant whose blocks have
// cost least on average, after one calibration launch that runs all three
// side by side. Everything goes through the runtime seam, so the whole
// driver runs on emulated devices as well as on CUDA ones.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "solvers/exhaustive_cpu_impl/gpu_chunk_run.hpp"
#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"
#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/thread_pass.hpp"
#include "vexo/var_order.hpp"

namespace vexo::exhaustive_cuda {

template <class E>
using GpuResultHook = exhaustive::GpuResultHook<E>;

// The calibration launch: block b runs variant b mod 3.
inline constexpr uint32_t kCalibrationVariant = 3;

// The variant of the next launch: calibration while nothing is measured,
// else the measured variant with the lowest mean cost (ties to the lower).
inline uint32_t choose_variant(const uint64_t cost_sum[3], const uint64_t cost_count[3]) {
  if (cost_count[0] == 0 && cost_count[1] == 0 && cost_count[2] == 0) return kCalibrationVariant;
  double best = DBL_MAX;
  uint32_t variant = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    if (cost_count[k] == 0) continue;
    const double mean = static_cast<double>(cost_sum[k]) / static_cast<double>(cost_count[k]);
    if (mean < best) {
      best = mean;
      variant = k;
    }
  }
  return variant;
}

// Adds one launch's block costs: block i of a calibration counts for
// variant i mod 3, otherwise every block for the launch's variant.
inline void add_costs(uint64_t cost_sum[3], uint64_t cost_count[3], uint32_t variant,
                      const std::vector<uint64_t>& costs) {
  for (size_t i = 0; i < costs.size(); ++i) {
    const uint32_t k = variant == kCalibrationVariant ? static_cast<uint32_t>(i % 3) : variant;
    cost_sum[k] += costs[i];
    cost_count[k] += 1;
  }
}

// A run's parts as the plug-in's entries pass them one by one.
template <class E>
exhaustive::GpuChunkRun<E> chunk_run(uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                                     exhaustive::SharedBestCell<E>* shared_best, GpuResultHook<E> hook,
                                     void* hook_data, E target) {
  exhaustive::GpuChunkRun<E> run;
  run.chunks = chunk_count;
  run.prefix_bits = prefix_bits;
  run.counter = counter;
  run.best_cell = shared_best;
  run.hook = hook;
  run.hook_data = hook_data;
  run.target = target;
  return run;
}

// The state one run shares between its device workers. The run best starts
// as the shared cell. The search's chunk counter for the devices and its
// stop flag are optional (the plug-in's context-free entries have neither).
template <class E>
struct GpuRun {
  GpuRun(uint32_t var_count, const exhaustive::GpuChunkRun<E>& chunks)
      : var_count(var_count),
        words((var_count + 63) / 64),
        chunk_count(chunks.chunks),
        prefix_bits(chunks.prefix_bits),
        counter(chunks.counter),
        shared_best(chunks.best_cell),
        hook(chunks.hook),
        hook_data(chunks.hook_data),
        target(chunks.target),
        device_chunks(chunks.device_chunks),
        search_stop(chunks.stop),
        run_best(shared_best->load()),
        solution(words, 0) {}

  uint32_t var_count;
  uint32_t words;
  uint32_t chunk_count;
  uint32_t prefix_bits;
  std::atomic<uint32_t>* counter;  // shared with the CPU threads
  exhaustive::SharedBestCell<E>* shared_best;
  GpuResultHook<E> hook;
  void* hook_data;
  E target;
  std::atomic<uint32_t>* device_chunks;
  const std::atomic<bool>* search_stop;
  // Set by stop(): every worker of the run ends after its current launch.
  std::atomic<bool> halted{false};
  // Guarded by mutex: the run best, the solution buffer, the hook calls.
  std::mutex mutex;
  E run_best;
  std::vector<uint64_t> solution;

  bool has_target() const { return target != IntTraits<E>::kMin; }
  uint32_t grab(uint32_t blocks) { return counter->fetch_add(blocks); }
  void took(uint32_t chunks) {
    if (device_chunks != nullptr) device_chunks->fetch_add(chunks);
  }
  void stop() {
    halted.store(true);
    counter->store(chunk_count);
  }
  bool stopping() const { return halted.load() || (search_stop != nullptr && search_stop->load()); }
};

// One launch over chunks start ... start + count - 1 for one walk slice:
// the device best seeded with the run best, the launch, its costs, a strict
// improvement handed over, then the stop test. True when the worker is to
// stop: the target is reached (the run best or the shared cell, which the
// CPU threads lower too, is at most it; the counter then moves to the end),
// or the run or the search has stopped.
template <class C, class E>
bool launch_slice(device::Runtime& rt, const device::Kernel& kernel, GpuRun<E>& run, ExhaustiveGpuCtx<C, E>& gpu,
                  ExBlockWorkSpace<C, E>& ws, uint64_t shared_bytes, uint32_t start, uint32_t count,
                  const WalkSlice& slice, std::vector<uint64_t>& costs, std::vector<E>& block_best) {
  const uint32_t n = run.var_count;
  const uint32_t W = run.words;
  VEXO_CUDA_CHECK(rt, memset_async(ws.block_bits, 0, size_t{count} * W * sizeof(uint64_t), gpu.stream));
  if (ws.reserved_a != nullptr) {
    VEXO_CUDA_CHECK(rt, memcpy_async(ws.reserved_a, &slice, sizeof(WalkSlice), device::CopyKind::kHostToDevice,
                                     gpu.stream));
  }
  E seeded;
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    const E shared = run.shared_best->load();
    if (shared < run.run_best) run.run_best = shared;
    seeded = run.run_best;
    VEXO_CUDA_CHECK(rt,
                    memcpy_async(ws.best_energy, &seeded, sizeof(E), device::CopyKind::kHostToDevice, gpu.stream));
  }
  const uint32_t variant = choose_variant(gpu.cost_sum, gpu.cost_count);
  const size_t shared = variant == 1 || variant == kCalibrationVariant ? shared_bytes : 0;

  ExDeviceVars vars{n, W};
  const uint32_t* order = gpu.var_order;
  uint32_t n_arg = n;
  uint32_t free_count = n - run.prefix_bits;
  uint32_t aux = 0;
  uint32_t chunk_start = start;
  uint32_t variant_arg = variant;
  uint64_t* block_values = gpu.block_values;
  void* args[] = {&vars, &ws, &order, &n_arg, &free_count, &aux, &chunk_start, &variant_arg, &block_values};
  VEXO_CUDA_CHECK(rt, launch(kernel, {count, kBlockSize, shared}, args, gpu.stream));
  VEXO_CUDA_CHECK(rt, stream_synchronize(gpu.stream));

  if (gpu.block_values != nullptr) {
    costs.resize(count);
    VEXO_CUDA_CHECK(
        rt, memcpy(costs.data(), gpu.block_values, count * sizeof(uint64_t), device::CopyKind::kDeviceToHost));
    add_costs(gpu.cost_sum, gpu.cost_count, variant, costs);
  }
  E device_best;
  VEXO_CUDA_CHECK(rt, memcpy(&device_best, ws.best_energy, sizeof(E), device::CopyKind::kDeviceToHost));

  std::lock_guard<std::mutex> lock(run.mutex);
  if (device_best < run.run_best) {
    block_best.resize(count);
    VEXO_CUDA_CHECK(
        rt, memcpy(block_best.data(), ws.block_best_energy, count * sizeof(E), device::CopyKind::kDeviceToHost));
    const uint32_t b =
        static_cast<uint32_t>(std::find(block_best.begin(), block_best.end(), device_best) - block_best.begin());
    // The device cell is the minimum over the blocks, so some block holds
    // it; anything else is a device fault, not a result.
    if (b < count) {
      VEXO_CUDA_CHECK(rt, memcpy(run.solution.data(), ws.block_best_bits + size_t{b} * W, W * sizeof(uint64_t),
                                 device::CopyKind::kDeviceToHost));
      run.run_best = device_best;
      if (run.hook != nullptr) run.hook(run.run_best, run.solution.data(), W, run.hook_data);
      run.shared_best->lower_to(run.run_best);
    }
  }
  const E shared_now = run.shared_best->load();
  if (shared_now < run.run_best) run.run_best = shared_now;
  if (run.has_target() && !(run.target < run.run_best)) {
    run.stop();
    return true;
  }
  return run.stopping();
}

// One device's loop until the chunks are gone or the search stops. Each
// grab is walked in launches of at most 2^slice_bits steps of every
// thread's walk, the same chunks launched again for the next slice, with
// the stop test after every launch; a launch never stops early, so this
// bounds what a device walks once the target is reached. Every launch of a
// search walks equally many steps (2^slice_bits, or the whole walk when
// that is shorter), so the per-launch block costs stay comparable.
// `gpu` is the device's ExhaustiveGpuCtx (its stream, order, blocks,
// per-block cost buffer and statistics), `ws` its work space for this run
// (with its walk slice attached), `shared_bytes` the dynamic shared memory
// of variants 1 and 3.
template <class C, class E>
void gpu_worker_loop(device::Runtime& rt, const device::Kernel& kernel, GpuRun<E>& run, ExhaustiveGpuCtx<C, E>& gpu,
                     ExBlockWorkSpace<C, E>& ws, uint64_t shared_bytes, uint32_t slice_bits) {
  const uint32_t n = run.var_count;
  // Chunks wider than a launch walks completely (2^71 assignments and more)
  // stay on the counter for the CPU threads, which walk any width.
  const uint32_t free_positions = run.prefix_bits < n ? n - run.prefix_bits : n;
  if (free_positions > kMaxLaunchFreeCount) return;
  const uint64_t last_step = last_walk_step(free_positions - thread_split_bits(free_positions, kBlockSize));
  const uint64_t slice_span = last_walk_step(slice_bits);
  VEXO_CUDA_CHECK(rt, set_device(gpu.device));
  std::vector<uint64_t> costs;
  std::vector<E> block_best;
  for (;;) {
    const uint32_t start = run.grab(gpu.blocks);
    if (start >= run.chunk_count) return;
    const uint32_t count = std::min(gpu.blocks, run.chunk_count - start);
    run.took(count);
    WalkSlice slice{0, 0};
    for (;; slice.first = slice.last + 1) {
      slice.last = last_step - slice.first <= slice_span ? last_step : slice.first + slice_span;
      if (launch_slice(rt, kernel, run, gpu, ws, shared_bytes, start, count, slice, costs, block_best)) return;
      if (slice.last == last_step) break;
    }
  }
}
// Runs body(i) for every device: on the calling thread for one device, on
// one thread each for more; then release(), also after a failure. A failure
// stops every worker (the counter is set past the end) and is raised here
// once all are joined.
template <class E, class Body, class Release>
void run_device_workers(GpuRun<E>& run, size_t devices, Body&& body, Release&& release) {
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto on_error = [&](std::exception_ptr e) {
    run.stop();
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure) failure = std::move(e);
  };
  const auto guarded = [&](uint64_t i) {
    try {
      body(static_cast<size_t>(i));
    } catch (...) {
      on_error(std::current_exception());
    }
  };
  if (devices == 1) {
    guarded(0);
  } else {
    vexo::run_thread_pass(devices, guarded, on_error);
  }
  release();
  if (failure) std::rethrow_exception(failure);
}

// The search over a prepared context: a work space per device for this
// run, the workers, then the work spaces released. Every improvement has
// gone through the hook and the shared cell when this returns.
template <class C, class E>
void ctx_run(ExcudaCtx<C, E>& ctx, const exhaustive::GpuChunkRun<E>& chunks) {
  device::Runtime& rt = *ctx.runtime;
  std::vector<ExBlockWorkSpace<C, E>> spaces(ctx.gpus.size());
  for (size_t i = 0; i < ctx.gpus.size(); ++i) {
    VEXO_CUDA_CHECK(rt, set_device(ctx.gpus[i].device));
    spaces[i] = ExBlockWorkSpace<C, E>::create(rt, ctx.gpus[i].model, ctx.gpus[i].blocks, ctx.var_count, ctx.words,
                                               ctx.gpus[i].stream);
    spaces[i].attach_walk_slice(rt);
  }
  GpuRun<E> run(ctx.var_count, chunks);
  run_device_workers(
      run, ctx.gpus.size(),
      [&](size_t i) {
        gpu_worker_loop(rt, ctx.kernel, run, ctx.gpus[i], spaces[i], ctx.shared_bytes, ctx.walk_slice_bits);
      },
      [&] {
        for (size_t i = 0; i < ctx.gpus.size(); ++i) {
          VEXO_CUDA_CHECK(rt, set_device(ctx.gpus[i].device));
          spaces[i].destroy(rt);
        }
      });
}

// The same over the run's parts one by one (the plug-in's context entry):
// no device chunk count, no stop flag of a search.
template <class C, class E>
void ctx_run(ExcudaCtx<C, E>& ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
             exhaustive::SharedBestCell<E>* shared_best, GpuResultHook<E> hook, void* hook_data, E target) {
  ctx_run(ctx, chunk_run(chunk_count, prefix_bits, counter, shared_best, hook, hook_data, target));
}

// The same search without a prepared context: every usable device is set
// up for this call alone (no shared memory, statistics from zero) and
// released at the end. Without a device it returns at once, silently.
template <class C, class E>
void worker_run_impl(device::Runtime& rt, const device::Kernel& kernel, const DeltaModel<C, E>& model,
                     uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                     exhaustive::SharedBestCell<E>* shared_best, GpuResultHook<E> hook, void* hook_data, bool verbose, E target, const uint32_t* order,
                     uint32_t order_length) {
  const uint32_t n = model.var_count_;
  const uint32_t W = (n + 63) / 64;
  const std::vector<uint32_t> var_order =
      order != nullptr && order_length == n ? std::vector<uint32_t>(order, order + n) : make_var_order(model);
  const std::vector<int> devices = usable_devices(rt, kernel, true);
  if (devices.empty()) return;

  std::vector<ExhaustiveGpuCtx<C, E>> gpus(devices.size());
  std::vector<ExBlockWorkSpace<C, E>> spaces(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    ExhaustiveGpuCtx<C, E>& gpu = gpus[i];
    gpu.device = devices[i];
    VEXO_CUDA_CHECK(rt, set_device(gpu.device));
    device::DeviceProps props;
    VEXO_CUDA_CHECK(rt, get_device_properties(&props, gpu.device));
    int occupancy = 0;
    VEXO_CUDA_CHECK(rt, occupancy_max_active_blocks(&occupancy, kernel, static_cast<int>(kBlockSize), 0));
    gpu.blocks = static_cast<uint32_t>(std::min<uint64_t>(resident_blocks(props, occupancy), chunk_count));
    VEXO_CUDA_CHECK(rt, stream_create_non_blocking(&gpu.stream));
    gpu.model = DeviceDeltaModel<C, E>::create(rt, model, gpu.stream);
    if (n > 0) {
      void* p = nullptr;
      VEXO_CUDA_CHECK(rt, malloc(&p, size_t{n} * sizeof(uint32_t)));
      gpu.var_order = static_cast<uint32_t*>(p);
      VEXO_CUDA_CHECK(rt, memcpy_async(gpu.var_order, var_order.data(), size_t{n} * sizeof(uint32_t),
                                       device::CopyKind::kHostToDevice, gpu.stream));
    }
    spaces[i] = ExBlockWorkSpace<C, E>::create(rt, gpu.model, gpu.blocks, n, W, gpu.stream);
    spaces[i].attach_walk_slice(rt);
    if (model.degree_count_ > 2) {
      void* p = nullptr;
      VEXO_CUDA_CHECK(rt, malloc(&p, size_t{gpu.blocks} * sizeof(uint64_t)));
      gpu.block_values = static_cast<uint64_t*>(p);
    }
    VEXO_CUDA_CHECK(rt, stream_synchronize(gpu.stream));
    if (verbose) {
      std::printf("GPU %d: %s sm=%d chunk=%u\n", gpu.device, props.name.c_str(), props.multiprocessor_count,
                  gpu.blocks);
      std::fflush(stdout);
    }
  }

  GpuRun<E> run(n, chunk_run(chunk_count, prefix_bits, counter, shared_best, hook, hook_data, target));
  run_device_workers(
      run, gpus.size(), [&](size_t i) { gpu_worker_loop(rt, kernel, run, gpus[i], spaces[i], 0, kWalkSliceBits); },
      [&] {
        for (size_t i = 0; i < gpus.size(); ++i) {
          ExhaustiveGpuCtx<C, E>& gpu = gpus[i];
          VEXO_CUDA_CHECK(rt, set_device(gpu.device));
          spaces[i].destroy(rt);
          if (gpu.var_order != nullptr) VEXO_CUDA_CHECK(rt, free(gpu.var_order));
          if (gpu.block_values != nullptr) VEXO_CUDA_CHECK(rt, free(gpu.block_values));
          gpu.model.destroy(rt);
          VEXO_CUDA_CHECK(rt, stream_destroy(gpu.stream));
        }
      });
  if (verbose) {
    const std::string best = IntTraits<E>::to_string(run.run_best);
    std::printf("GPU worker finished. best_energy=%s\n", best.c_str());
    std::fflush(stdout);
  }
}

// The device side a search gets with its solver's context: the prefix bits
// for the context's devices, and the driver thread's body over the context.
template <class C, class E>
exhaustive::GpuDriver<E> gpu_driver_for(ExcudaCtx<C, E>& ctx) {
  exhaustive::GpuDriver<E> driver;
  driver.prefix_bits = [&ctx](uint32_t n, uint32_t degree_count) {
    return excuda_parallel_param<E>(*ctx.runtime, ctx.kernel, n, degree_count);
  };
  driver.run = [&ctx](exhaustive::GpuChunkRun<E>& run) { ctx_run(ctx, run); };
  return driver;
}

}  // namespace vexo::exhaustive_cuda
