// gpu_search, one search of a GPU solver: options (with the launch held
// against every device's limits), the shared search state, the phase timer
// and the start event, one host thread per device and the CPU search
// beside them; then the CPU best merged into the top pool, the
// statistics, the best solution and the result list. A failure on any of
// its threads is kept (the first one), stops the others, and is raised on
// the caller once every thread has been joined. Searches of the process
// run one at a time: the CPU best and the flags they publish are
// process-wide.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/cpu_search_thread.hpp"
#include "solvers/vexo_kiln/device_host_loop.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_sol.hpp"
#include "solvers/vexo_kiln/kiln_sol_list.hpp"
#include "solvers/vexo_kiln/kiln_solver_impl.hpp"
#include "solvers/vexo_kiln/kiln_text.hpp"
#include "solvers/vexo_kiln/launch_limits.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/params.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/sol_pools.hpp"
#include "solvers/vexo_kiln/sorted_term_list.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/search_clock.hpp"

namespace vexo::kiln {

// Where a GPU search runs: the runtime, the kernel handle and the device
// singleton over that runtime.
struct GpuSearchEnv {
  device::Runtime& rt;
  device::Kernel kernel;
  KilnInitImpl& init;
  BackoffSleeper sleep = sleep_micros;
};

// One GPU search of the process at a time.
inline std::mutex& gpu_search_mutex() {
  static std::mutex m;
  return m;
}

// The result list of a finished search from its top pool (see gpu_search).
template <class E, class Element>
std::unique_ptr<KilnSolList<E>> result_list(const std::vector<Element>& top, uint64_t topk, uint32_t best_energy_mode) {
  if (topk == 0 || top.empty()) return nullptr;
  auto list = std::make_unique<KilnSolList<E>>();
  for (const Element& el : top) {
    if (list->entries.size() >= topk) break;
    if (best_energy_mode == 1 && !(el.energy == top.front().energy)) break;
    list->entries.push_back({el.energy, el.time, el.bits});
  }
  return list;
}

// The "Strategy:" and "GAType:" lines from the counts of made targets;
// each is left out when its total is 0.
inline std::string statistics_lines(uint64_t pos_min, uint64_t cyclic_min, const uint64_t* kinds) {
  std::string out;
  const uint64_t t = pos_min + cyclic_min;
  if (t > 0) {
    std::ostringstream os;
    os << "Strategy: pos_min=" << pos_min << " cyclic_min=" << cyclic_min << " total=" << t << " (pos_min "
       << 100.0 * static_cast<double>(pos_min) / static_cast<double>(t) << "%, cyclic_min "
       << 100.0 * static_cast<double>(cyclic_min) / static_cast<double>(t) << "%)\n";
    out += os.str();
  }
  uint64_t s = 0;
  for (uint32_t k = 0; k < kGATypeCount; ++k) s += kinds[k];
  if (s > 0) {
    std::ostringstream os;
    os << "GAType:";
    for (uint32_t k = 0; k < kGATypeCount; ++k) {
      if (kinds[k] == 0) continue;
      const GAType kind = static_cast<GAType>(k);
      const char* name = kind == GAType::PopCountMutation ? "PopCountMut" : ga_type_name(kind);
      os << " " << name << "=" << kinds[k] << "(" << 100.0 * static_cast<double>(kinds[k]) / static_cast<double>(s)
         << "%)";
    }
    os << " total=" << s << "\n";
    out += os.str();
  }
  return out;
}

// The start event on the calling thread: the all-zero energy, w zero words
// (a null pointer when w = 0) and time 0. Returns the timer interval the
// callback asked for, 0 when it asked for none or no callback is registered.
template <class C, class E>
double raise_start_event(const KilnSolverImpl<C, E>& solver, uint32_t w) {
  KilnProgressCallback cb = registered_callback();
  if (cb == nullptr) return 0.0;
  const std::vector<uint64_t> zeros(w, 0);
  double answer = 0.0;
  vexo::EnergyTraits<E>::with_handout(solver.zero_energy(), [&](const auto* handed) {
    answer = cb(const_cast<void*>(solver.owner()), handed, w > 0 ? zeros.data() : nullptr, kEventStart, 0.0);
  });
  return answer > 0 ? answer : 0.0;
}

template <class C, class E>
std::unique_ptr<KilnSolList<E>> gpu_search(const GpuSearchEnv& env, KilnSolverImpl<C, E>& solver, KilnSol<E>& best,
                                           const Params& params) {
  const uint32_t n = solver.var_count();
  const uint32_t w = solution_word_count(n);
  Options<E> options(n);
  options.parse_params(params);
  // A launch the devices cannot run is the caller's error, refused before
  // any device work; a model without variables launches nothing.
  if (n > 0) check_launch_limits(env.init, solver, options);

  std::lock_guard<std::mutex> one_search(gpu_search_mutex());
  default_callback_flag().store(options.enable_default_callback);

  // Nothing to search: the constant, found at once. The devices are left
  // alone, but the search still starts with its start event.
  if (n == 0) {
    raise_start_event(solver, w);
    solver.reset_flip_count();
    best.energy = solver.zero_energy();
    best.tts = 0.0;
    best.popcount = 0;
    if (options.topk == 0) return nullptr;
    auto list = std::make_unique<KilnSolList<E>>();
    list->entries.push_back({solver.zero_energy(), 0.0, {}});
    return list;
  }

  auto vars = std::make_shared<GlobalVars<C, E>>(solver.owner(), solver.model(), solver.devices(),
                                                 options.solpool_per_device, options.strategy);
  GlobalVarsScope<C, E> vars_scope(vars);
  SolPools<C, E> pools(vars->total_pools, n, SolPool<C, E>(n, solver.owner()), SortedTermList<C>(solver.model()));

  std::shared_ptr<BestSolTracker<E>> tracker;
  std::optional<PublishedCpuBestScope<E>> published;
  if (options.cpu_enable) {
    tracker = std::make_shared<BestSolTracker<E>>(n, solver.zero_energy(), std::vector<uint64_t>(w, 0),
                                                  vexo::time().second);
    published.emplace(tracker);
  }

  HostTimer timer = options.phase_duration > 0 ? HostTimer(options.phase_duration, options.max_phases)
                                               : HostTimer(0.0, 0);
  HostTimerScope timer_scope(timer);

  double callback_interval = raise_start_event(solver, w);

  DeviceLoopShared<C, E> shared{env.rt,  env.kernel, env.init, solver, options, timer,
                                vars,    pools,      &callback_interval, env.sleep};
  const uint32_t devices = solver.devices();
  std::vector<std::exception_ptr> errors(devices);
  std::exception_ptr cpu_error;
  {
    std::vector<std::thread> threads;
    // Joins the host threads however this block is left.
    struct Joiner {
      std::vector<std::thread>& threads;
      ~Joiner() {
        for (std::thread& t : threads) {
          if (t.joinable()) t.join();
        }
      }
    } joiner{threads};
    std::optional<CpuSearchThread<C, E>> cpu;
    try {
      for (uint32_t d = 0; d < devices; ++d) {
        threads.emplace_back([&shared, &errors, &timer, d] {
          try {
            run_device_loop(shared, d);
          } catch (...) {
            errors[d] = std::current_exception();
            timer.request_stop();
          }
        });
      }
      if (options.cpu_enable) {
        ModelTables<C, E> tables{n, solver.degree_count(), solver.constant(), solver.term_counts(), solver.literals(),
                                 solver.coeffs()};
        CpuHelperOptions<E> cpu_options;
        cpu_options.time_limit = options.time_limit;
        cpu_options.has_target = !(options.target_energy == IntTraits<E>::kMin);
        cpu_options.target = options.target_energy;
        cpu_options.cpu_thread_count = options.cpu_thread_count;
        cpu.emplace(tables, cpu_options, tracker);
      }
    } catch (...) {
      timer.request_stop();
      throw;
    }
    for (std::thread& t : threads) t.join();
    if (cpu) {
      try {
        cpu->finish();
      } catch (...) {
        cpu_error = std::current_exception();
      }
    }
  }
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
  if (cpu_error) std::rethrow_exception(cpu_error);

  // The merge reads the capacity and target from the calling thread's
  // settings, which get this search's for as long as it runs.
  ThreadVars<C, E>& tv = ThreadVars<C, E>::instance();
  struct Restore {
    ThreadVars<C, E>& tv;
    ThreadVars<C, E> saved;
    ~Restore() { tv = saved; }
  } restore{tv, tv};
  tv.top_capacity = options.top_sols_capacity;
  tv.target_energy = options.target_energy;
  if (tracker) {
    offer_cpu_best(*tracker, pools.top());
    published.reset();
  }

  solver.reset_flip_count();
  solver.add_flips(vars->flip_total.load());

  if (options.verbose >= 1) {
    uint64_t kinds[kGATypeCount];
    for (uint32_t k = 0; k < kGATypeCount; ++k) kinds[k] = pools.ga_type_counts[k].load();
    const std::string lines = statistics_lines(pools.pos_min_count.load(), pools.cyclic_min_count.load(), kinds);
    if (!lines.empty()) print_line(lines);
  }
  if (options.verbose >= 2) {
    print_line("=====TOP SOLUTIONS =====\n" + pools.top().str());
    for (uint32_t g = 0; g < pools.total_pools(); ++g) {
      std::string out = "=== SolPool " + std::to_string(g) + " ===\n";
      for (uint32_t i = 0; i < SolPools<C, E>::kSlots; ++i) {
        SolPool<C, E>& slot = pools.slot(g, i);
        std::lock_guard<std::mutex> lock(slot.mutex());
        if (slot.elements().empty()) continue;
        out += " -- Phase Modulo " + std::to_string(i) + " --\n" + slot.str_locked();
      }
      print_line(out);
    }
  }

  std::lock_guard<std::mutex> lock(pools.top().mutex());
  const auto& top = pools.top().elements();
  if (top.empty()) {
    // No result arrived and no CPU search ran: the all-zero assignment,
    // with its true energy.
    best.id = 0;
    best.energy = solver.zero_energy();
    std::fill(best.words.begin(), best.words.end(), 0);
    best.tts = 0.0;
    best.popcount = 0;
    best.aux = 0;
    return nullptr;
  }
  const auto& first = top.front();
  best.id = first.id;
  best.energy = first.energy;
  std::copy(first.bits.begin(), first.bits.begin() + w, best.words.begin());
  best.tts = first.time;
  best.popcount = first.popcount;
  best.aux = first.aux;
  return result_list<E>(top, options.topk, options.best_energy_mode);
}

}  // namespace vexo::kiln
