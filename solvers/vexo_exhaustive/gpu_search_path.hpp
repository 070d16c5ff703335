// The exhaustive search with a GPU context in best-only mode: the model is
// split into 2^e chunks (position n-e+i holds bit i of the chunk's Gray
// code), and the GPU-driver thread and the CPU threads take chunks from one
// counter. CPU threads walk a chunk's free positions from a fresh all-zero
// state; the driver hands device improvements to the collector through
// gpu_result_hook. Both sides lower one shared best cell, which seeds each
// device launch.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "solvers/easy_solver_impl/thread_pass.hpp"
#include "solvers/exhaustive_cpu_impl/search_algorithm.hpp"
#include "solvers/exhaustive_cpu_impl/sol_delta.hpp"
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "solvers/vexo_exhaustive/gpu_search_driver.hpp"

namespace vexo::exhaustive {

template <class C, class E>
struct GpuHookData {
  SearchAlgorithm<C, E>* algo;
  uint32_t word_count;
  E* shared_best;
};

template <class C, class E>
E best_energy_of(SearchAlgorithm<C, E>& algo) {
  std::lock_guard<std::mutex> lock(algo.best_mutex_);
  return algo.best_energy_;
}

// Hands a device improvement to the collector, then brings the shared cell
// down to the search's best.
template <class C, class E>
void gpu_result_hook(E energy, const uint64_t* words, uint32_t word_count, void* data) {
  auto* hook = static_cast<GpuHookData<C, E>*>(data);
  hook->algo->collect(energy, words, word_count);
  exhaustive_cuda::lower_shared_best(hook->shared_best, best_energy_of(*hook->algo));
}

// A CPU thread of the GPU split: stop test, grab one chunk, flip its prefix
// positions into a fresh copy of the all-zero base, report it, walk the free
// positions in Gray order, then lower the shared cell to the search's best.
// The base is built before any thread starts; a copy's view of the best may
// lag the true best, never undercut it.
template <class C, class E>
void gpu_side_cpu_worker(SearchAlgorithm<C, E>& algo, const SolDelta<C, E>& base, uint32_t* counter, uint32_t chunks,
                         uint32_t prefix_bits, E* shared_best) {
  const uint32_t n = algo.dm_->var_count_;
  const uint32_t free_count = n - prefix_bits;
  for (;;) {
    if (algo.stop_.load(std::memory_order_relaxed)) return;
    const uint32_t idx = std::atomic_ref<uint32_t>(*counter).fetch_add(1);
    if (idx >= chunks) return;
    algo.cpu_branches_.fetch_add(1);
    SolDelta<C, E> state(base);
    const uint32_t gray = idx ^ (idx >> 1);
    for (uint32_t i = 0; i < prefix_bits; ++i) {
      if ((gray >> i) & 1u) state.flip(free_count + i);
    }
    state.report();
    for (uint64_t i = 1; i < (uint64_t{1} << free_count); ++i) {
      if (algo.stop_.load(std::memory_order_relaxed)) break;
      state.flip(static_cast<uint32_t>(__builtin_ctzll(i)));
      state.report();
    }
    exhaustive_cuda::lower_shared_best(shared_best, best_energy_of(algo));
  }
}

// The whole GPU split of one search; every thread is joined before it
// returns, and the first failure of any is raised here.
template <class C, class E>
void gpu_chunks(SearchAlgorithm<C, E>& algo, const SolDelta<C, E>& base) {
  exhaustive_cuda::ExcudaCtx<C, E>& ctx = *algo.gpu_ctx_;
  const uint32_t n = algo.dm_->var_count_;
  const uint32_t e = exhaustive_cuda::clamp_prefix_bits(
      exhaustive_cuda::excuda_parallel_param<E>(*ctx.runtime, ctx.kernel, n, algo.dm_->degree_count_), n);
  const uint32_t chunks = uint32_t{1} << e;
  algo.total_branches_ = chunks;
  E shared_best = best_energy_of(algo);
  uint32_t counter = 0;
  GpuHookData<C, E> hook{&algo, algo.word_count_, &shared_best};
  const E target = algo.has_target_ ? algo.target_ : exhaustive_cuda::smallest_energy<E>();
  const auto stop_all = [&](std::exception_ptr failure) {
    algo.fail(std::move(failure));
    std::atomic_ref<uint32_t>(counter).store(chunks);
  };

  std::thread driver([&] {
    try {
      exhaustive_cuda::ctx_run(ctx, chunks, e, &counter, &shared_best, &gpu_result_hook<C, E>, &hook, target);
    } catch (...) {
      stop_all(std::current_exception());
    }
  });
  const auto worker = [&](uint64_t) {
    try {
      gpu_side_cpu_worker(algo, base, &counter, chunks, e, &shared_best);
    } catch (...) {
      stop_all(std::current_exception());
    }
  };
  easy::run_thread_pass(algo.thread_count_, worker, stop_all);
  driver.join();
  algo.rethrow_if_failed();
}

}  // namespace vexo::exhaustive
