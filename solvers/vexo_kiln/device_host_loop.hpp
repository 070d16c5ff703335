// run_device_loop, the host thread of one device in a GPU search: it sets up
// the device's work space and rings, sends the initial targets, launches the
// persistent search kernel and then serves it, result by result in order:
// each result goes into the pools and is answered by one new target for
// the same pool, until the kernel ends or the search stops. Its end runs
// also when the loop leaves by an exception: the kernel is told to stop,
// the device is synchronised, the results written before the end are
// drained into the pools, the flips are counted and everything is freed.
#pragma once

#include <cmath>
#include <exception>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/device_to_host_queue_host_data.hpp"
#include "solvers/vexo_kiln/device_vars.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/host_to_device_queue_host_data.hpp"
#include "solvers/vexo_kiln/host_wait_backoff.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_random.hpp"
#include "solvers/vexo_kiln/kiln_solver_impl.hpp"
#include "solvers/vexo_kiln/kiln_text.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/search_kernel.hpp"
#include "solvers/vexo_kiln/sol_pools.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"
#include "vexo/device/device_event.hpp"
#include "vexo/device/device_stream.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/thread_rng.hpp"

namespace vexo::kiln {

// What every host thread of one search shares.
template <class C, class E>
struct DeviceLoopShared {
  device::Runtime& rt;
  device::Kernel kernel;
  KilnInitImpl& init;
  const KilnSolverImpl<C, E>& solver;
  const Options<E>& options;
  HostTimer timer;
  std::shared_ptr<GlobalVars<C, E>> vars;
  SolPools<C, E>& pools;
  // Seconds between timer reports; read and written only by device 0's
  // thread once the threads run (0 or less: no reports).
  double* callback_interval;
  // Sleeps of the result wait; tests replace them.
  BackoffSleeper sleep = sleep_micros;
};

namespace detail {

// The kernel's end, run however the loop leaves: the terminate flag on the
// control stream, a device-wide synchronisation, then each stream's.
class KernelStop {
 public:
  KernelStop(device::Runtime& rt, uint32_t* control, std::vector<device::DeviceStream>& streams)
      : rt_(rt), control_(control), streams_(streams) {}
  KernelStop(const KernelStop&) = delete;
  KernelStop& operator=(const KernelStop&) = delete;
  ~KernelStop() { stop(); }

  void stop() {
    if (stopped_) return;
    stopped_ = true;
    VEXO_CUDA_CHECK(rt_, memcpy_async(control_ + BlockWorkSpace<int32_t, int32_t>::kTerminateWord, &kOne,
                                      sizeof(kOne), device::CopyKind::kHostToDevice, streams_.back().get()));
    VEXO_CUDA_CHECK(rt_, device_synchronize());
    for (const device::DeviceStream& s : streams_) s.synchronize();
  }

 private:
  static constexpr uint32_t kOne = 1;
  device::Runtime& rt_;
  uint32_t* control_;
  std::vector<device::DeviceStream>& streams_;
  bool stopped_ = false;
};

// Tells every host thread of the search to stop when this one leaves by an
// exception, before its device memory goes: a release may wait for the
// other devices' kernels, which end only when their loops stop them.
class StopSearchOnUnwind {
 public:
  explicit StopSearchOnUnwind(HostTimer& timer) : timer_(timer), exceptions_(std::uncaught_exceptions()) {}
  StopSearchOnUnwind(const StopSearchOnUnwind&) = delete;
  StopSearchOnUnwind& operator=(const StopSearchOnUnwind&) = delete;
  ~StopSearchOnUnwind() {
    if (std::uncaught_exceptions() > exceptions_) timer_.request_stop();
  }

 private:
  HostTimer& timer_;
  const int exceptions_;
};

}  // namespace detail

// Offers the CPU search's best to the top pool: energy, words and time to
// solution read together under the tracker's lock.
template <class C, class E>
void offer_cpu_best(const BestSolTracker<E>& cpu, SolPool<C, E>& top) {
  E e{};
  std::vector<uint64_t> bits;
  double tts = 0.0;
  cpu.read([&](const E& energy, const std::vector<uint64_t>& b, double t) {
    e = energy;
    bits = b;
    tts = t;
  });
  top.insert_from_host(e, bits.data(), static_cast<uint32_t>(bits.size()), tts);
}

template <class C, class E>
void run_device_loop(const DeviceLoopShared<C, E>& shared, uint32_t device) {
  device::Runtime& rt = shared.rt;
  VEXO_CUDA_CHECK(rt, set_device(shared.solver.device_ordinals[device]));
  HostTimerScope timer_scope(shared.timer);
  GlobalVarsScope<C, E> vars_scope(shared.vars);
  HostTimer& timer = HostTimer::instance();
  const Options<E>& options = shared.options;
  const uint32_t n = shared.solver.var_count();
  const uint32_t w = solution_word_count(n);

  ThreadVars<C, E>& tv = ThreadVars<C, E>::instance();
  const device::DeviceProps& props = shared.init.device_prop(static_cast<int>(device));
  tv.fill(options, shared.solver.devices(), device, shared.vars->pools_per_device,
          static_cast<uint32_t>(props.max_threads_per_multiprocessor),
          static_cast<uint32_t>(props.multiprocessor_count), &shared.pools.top(), &shared.pools);
  const uint32_t pools = tv.pools_per_device;
  const uint32_t blocks = tv.blocks;
  if (blocks == 0 || tv.threads_per_block == 0) {
    throw std::invalid_argument("KilnSolver: a launch of " + std::to_string(blocks) + " blocks of " +
                                std::to_string(tv.threads_per_block) + " threads");
  }

  // Streams: main, one per pool, result, control; synchronised and
  // destroyed in this order.
  std::vector<device::DeviceStream> streams;
  streams.reserve(pools + 3);
  for (uint32_t i = 0; i < pools + 3; ++i) streams.emplace_back(rt);
  const device::StreamHandle main_stream = streams[0].get();
  const device::StreamHandle result_stream = streams[pools + 1].get();
  const auto pool_stream = [&](uint32_t j) { return streams[1 + j].get(); };

  const WorkSpaceShape shape = WorkSpaceShape::of(tv, n);
  BlockWorkSpace<C, E> ws{};
  ws.create(rt, shared.solver.device_models[device], main_stream, shape);
  BlockWorkSpaceScope<C, E> ws_scope(rt, ws);
  detail::StopSearchOnUnwind stop_on_unwind(timer);
  HostToDeviceQueueHostData targets(rt, ws.targets, shape);
  DeviceToHostQueueHostData<E> results(rt, ws.results, tv.slots_total, w);

  // Initial targets: A per pool, each F + 1 flips further than the last.
  {
    const uint64_t a = 2 * uint64_t{blocks} / pools + 1;
    const uint64_t f = 2 * uint64_t{blocks} / a;
    std::vector<uint64_t> words(w, 0);
    for (uint64_t r = 0; r < a; ++r) {
      for (uint32_t j = 0; j < pools; ++j) {
        HostToDeviceAttr attr{};
        attr.id = HostToDeviceAttr::next_id();
        attr.phase = timer.phase();
        attr.ga_type = GAType::Init;
        attr.mode = tv.strategy == 0 || tv.strategy == 1 ? tv.strategy : (random_u32() & 1);
        attr.half = 0;
        for (uint64_t k = 0; k <= f; ++k) {
          const uint32_t v = random_below(n);
          words[v >> 6] ^= uint64_t{1} << (v & 63);
        }
        targets.enqueue(j, attr, words.data(), pool_stream(j));
      }
    }
  }

  DeviceVars dv = DeviceVars::create(tv, n);
  device::DeviceEvent kernel_done(rt);
  if (options.verbose != 0) {
    std::ostringstream os;
    os << "Kernel launch: blocks=" << blocks << " threads=" << tv.threads_per_block
       << " solpool_per_device=" << pools << " time_limit=" << static_cast<double>(options.time_limit)
       << " var_count=" << n << " size64=" << w << "\n";
    print_line(os.str());
  }
  void* args[] = {&dv, &ws};
  const device::LaunchShape launch{blocks, tv.threads_per_block, 0};
  VEXO_CUDA_CHECK(rt, launch(shared.kernel, launch, args, main_stream));
  kernel_done.record(main_stream);
  detail::KernelStop kernel_stop(rt, ws.control, streams);

  const auto ended = [&] { return kernel_done.done(); };
  // Files result seq, just read, into the pools and returns its pool. A
  // stamp or number past seq means the slot was written again before the
  // read; a pool past this device's is no pool of the search.
  const auto file_result = [&](uint64_t seq) {
    const DeviceToHostAttr<E>& rec = results.view().record;
    if (results.stamp_copy() != seq || rec.id != seq) {
      throw std::logic_error("KilnSolver: result " + std::to_string(seq) + " of device " + std::to_string(device) +
                             " was overwritten before it was read");
    }
    if (rec.pool >= pools) {
      throw std::logic_error("KilnSolver: device " + std::to_string(device) + " reported pool " +
                             std::to_string(rec.pool) + " of " + std::to_string(pools));
    }
    shared.pools.insert_solpool(tv.first_pool + rec.pool, results.view());
    return rec.pool;
  };
  uint32_t iterations = 0;
  uint64_t next = 1;  // the next result to read
  double last_timer_callback = 0.0;
  for (;;) {
    const uint64_t seq = next;
    results.consumed = seq;
    if (ended()) break;
    bool got = false;
    host_wait_backoff(
        [&] {
          if (ended()) return true;
          got = results.try_read(seq, result_stream);
          return got || ended() || timer.stopped();
        },
        shared.sleep);
    if (!got) break;
    next = seq + 1;
    ++iterations;
    const uint32_t pool = file_result(seq);
    const uint32_t g = tv.first_pool + pool;

    if (auto cpu = PublishedCpuBest<E>::instance().get(); cpu && tv.target_energy >= cpu->energy_snapshot()) {
      offer_cpu_best(*cpu, shared.pools.top());
      timer.request_stop();
    }
    if (ended() || timer.stopped()) break;

    if (device == 0 && *shared.callback_interval > 0) {
      if (KilnProgressCallback cb = registered_callback()) {
        const double now = timer.seconds();
        if (now - last_timer_callback >= *shared.callback_interval) {
          last_timer_callback = now;
          E best = kLargestEnergy<E>;
          {
            std::lock_guard<std::mutex> lock(shared.pools.top().mutex());
            const auto& v = shared.pools.top().elements();
            if (!v.empty()) best = v.front().energy;
          }
          double answer = 0.0;
          vexo::EnergyTraits<E>::with_handout(best, [&](const auto* handed) {
            answer = cb(const_cast<void*>(shared.vars->owner), handed, nullptr, kEventTimer, now);
          });
          if (answer > 0) {
            *shared.callback_interval = answer;
          } else if (answer == 0) {
            *shared.callback_interval = -1.0;
          }
        }
      }
    }

    Target t = shared.pools.generate_target(g, timer.phase());
    targets.enqueue(pool, t.attr, t.words.data(), pool_stream(pool));
    if (ended() || timer.stopped()) break;
  }

  if (options.verbose != 0) {
    std::ostringstream os;
    os << "Host loop finished: iterations=" << iterations << " kernel_terminated=" << (ended() ? 1 : 0)
       << " host_terminated=" << (timer.stopped() ? 1 : 0) << " elapsed=" << timer.seconds() << "s\n";
    print_line(os.str());
  }
  kernel_stop.stop();

  // Results the kernel wrote before it ended are still filed; no new
  // targets are made for them.
  while (results.try_read(next, result_stream)) {
    file_result(next);
    ++next;
  }

  uint64_t flips = 0;
  VEXO_CUDA_CHECK(rt, memcpy(&flips, ws.flip_counter, sizeof(flips), device::CopyKind::kDeviceToHost));
  shared.vars->flip_total.fetch_add(flips);
  uint32_t ring_fault = 0;
  VEXO_CUDA_CHECK(rt, memcpy(&ring_fault, ws.control + kControlRingFaultWord, sizeof(ring_fault),
                             device::CopyKind::kDeviceToHost));
  if (ring_fault != 0) {
    throw std::logic_error("KilnSolver: device " + std::to_string(device) +
                           " took a target whose slot had been reused");
  }
}

}  // namespace vexo::kiln
