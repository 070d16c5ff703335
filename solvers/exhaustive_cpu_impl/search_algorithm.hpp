// SearchAlgorithm: the state of one exhaustive search and its collector.
// Models of at most 16 variables are enumerated on the calling thread;
// larger ones are split into 256 chunks that fix the last 8 positions of the
// variable order (position n-1-i holds bit i of the chunk index's Gray code),
// which worker threads take from one atomic counter. Every visited
// assignment is reported to collect(), which keeps the best solution (the
// first reported of the lowest energy; the all-zero start wins its ties) and
// optionally a list: all best-energy solutions, the k best, or all. With a
// GPU driver, a best-only search splits into 2^e chunks that fix the last e
// positions instead, shared by the CPU threads and the driver through one
// counter.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "solvers/exhaustive_cpu_impl/gpu_chunk_run.hpp"
#include "solvers/exhaustive_cpu_impl/quadratic_rows.hpp"
#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"
#include "solvers/exhaustive_cpu_impl/sol_delta.hpp"
#include "solvers/vexo_exhaustive/excuda_devices.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/plugin_callbacks.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/solution_words.hpp"
#include "vexo/thread_pass.hpp"
#include "vexo/tts_line.hpp"

namespace vexo::exhaustive {

// The process-wide callback of this plug-in; null until registered.
inline std::atomic<ExhaustiveCallback>& callback_slot() {
  static std::atomic<ExhaustiveCallback> slot{nullptr};
  return slot;
}

template <class C, class E>
class SearchAlgorithm {
 public:
  using Model = DeltaModel<C, E>;
  using Delta = SolDelta<C, E>;

  // Models up to this many variables run on the calling thread.
  static constexpr uint32_t kCallingThreadMax = 16;
  // The CPU split fixes this many positions: 256 chunks.
  static constexpr uint32_t kChunkBits = 8;
  static constexpr uint32_t kChunkCount = uint32_t{1} << kChunkBits;

  // The best solution starts as the all-zero assignment at time 0; the
  // search's clock starts here.
  SearchAlgorithm(const Model& dm, void* user, std::vector<uint32_t> order)
      : dm_(&dm), user_(user), var_order_(std::move(order)), word_count_(solution_word_count(dm.var_count_)),
        best_energy_(dm.energy_all_zero_), best_bits_(word_count_, 0), tts_offset_(elapsed_seconds()) {
    const unsigned hw = std::thread::hardware_concurrency();
    thread_count_ = hw == 0 ? 1 : hw;
  }

  SearchAlgorithm(const SearchAlgorithm&) = delete;
  SearchAlgorithm& operator=(const SearchAlgorithm&) = delete;

  bool list_mode() const { return best_energy_sols_ || topk_mode_; }
  double now() const { return elapsed_seconds() - tts_offset_; }

  // Runs the whole enumeration; every thread is joined before it returns,
  // and the first failure of any thread is raised here.
  void search() {
    const uint32_t n = dm_->var_count_;
    prefilter_best_ = !list_mode();
    prefilter_list_ = best_energy_sols_ && !topk_mode_;
    // The stop flag stands for "a target is set and reached": set here for
    // the start and by the collector for every later best.
    if (!list_mode() && has_target_ && !(target_ < best_energy_)) stop_.store(true);
    Delta base(*dm_, *this, var_order_);
    if (n <= kCallingThreadMax) {
      base.report();
      base.enumerate(int64_t{n} - 1);
      return;
    }
    if constexpr (IntTraits<E>::kBounded) {
      if (gpu_driver_ && !list_mode()) {
        gpu_chunks(base);
        return;
      }
    }
    cpu_chunks(base);
  }

  // The hand-over of the GPU driver: data is the search's GpuHookData.
  static void gpu_result_hook(E energy, const uint64_t* words, uint32_t word_count, void* data) {
    auto* hook = static_cast<GpuHookData*>(data);
    hook->algo->collect(energy, words, word_count);
    hook->cell->store(hook->algo->best_energy());
  }

  // Calls the registered callback with the energy as the build hands it
  // out (Traits::with_handout): the plain integer, or an abi_bigint with the
  // exact value.
  template <class Traits>
  static void hand_out(ExhaustiveCallback cb, void* user, const E& energy, const uint64_t* words, double t) {
    Traits::with_handout(energy, [&](const auto* out) { cb(user, out, words, t); });
  }

  // The best energy, read under its lock.
  E best_energy() {
    std::lock_guard<std::mutex> lock(best_mutex_);
    return best_energy_;
  }

  // Top-k (k = 0: every solution), then the list sorted.
  void search_topk(uint64_t k) {
    topk_mode_ = true;
    topk_ = k;
    search();
    sort_list();
  }

  // Appends the 2^(n-a) - 1 states reached by flipping positions a ... n-1
  // of base in Gray code order, position n-1 most often.
  void build_chunk_states(Delta& base, uint32_t a, std::vector<Delta>& chunks) {
    if (a >= dm_->var_count_) return;
    build_chunk_states(base, a + 1, chunks);
    base.flip(a);
    chunks.push_back(base);
    build_chunk_states(base, a + 1, chunks);
  }

  // The start of chunk idx of the GPU split over e prefix bits: position
  // n-e+i holds bit i of idx's Gray code, the others are 0. The prefix
  // flips are not reported.
  Delta gpu_chunk_state(const Delta& base, uint32_t idx, uint32_t e) const {
    const uint32_t n = dm_->var_count_;
    Delta walk = base;
    const uint32_t gray = idx ^ (idx >> 1);
    for (uint32_t i = 0; i < e; ++i) {
      if ((gray >> i) & 1) walk.flip(n - e + i);
    }
    return walk;
  }

  // Reports one assignment; safe on every thread at once. seen, when not
  // null, is the reporting thread's view of the best energy and is brought
  // down to the true best.
  void collect(const E& energy, const uint64_t* words, uint32_t count, E* seen = nullptr) {
    if (topk_mode_) {
      if (!collect_topk(energy, words, count)) return;
    } else if (best_energy_sols_) {
      collect_best_list(energy, words, count, seen);
      return;
    }
    double t = 0;
    bool improved = false;
    {
      std::lock_guard<std::mutex> lock(best_mutex_);
      improved = set_best(energy, words, t);
      if (seen != nullptr) *seen = best_energy_;
    }
    if (improved) announce(energy, words, t);
  }

  // Ascending energy, ties by the words as sequences of u64 (word 0 first);
  // every entry keeps its own time.
  void sort_list() {
    std::vector<size_t> idx(sols_.size());
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::sort(idx.begin(), idx.end(), [this](size_t a, size_t b) {
      if (sols_[a].first < sols_[b].first) return true;
      if (sols_[b].first < sols_[a].first) return false;
      return sols_[a].second < sols_[b].second;
    });
    std::vector<std::pair<E, std::vector<uint64_t>>> sorted;
    std::vector<double> tts;
    sorted.reserve(idx.size());
    tts.reserve(idx.size());
    for (size_t i : idx) {
      sorted.push_back(std::move(sols_[i]));
      tts.push_back(sol_tts_[i]);
    }
    sols_ = std::move(sorted);
    sol_tts_ = std::move(tts);
  }

  // Flips made by one thread since its last hand-over; prints the progress
  // line when it moved by 0.1 or more.
  void add_flips(uint64_t count) {
    const uint64_t total = flip_total_.fetch_add(count, std::memory_order_relaxed) + count;
    if (!verbose_) return;
    std::lock_guard<std::mutex> lock(print_mutex_);
    const double pct = static_cast<double>(total) * 100.0 / static_cast<double>(space_size());
    if (pct - last_progress_ < 0.1) return;
    last_progress_ = pct;
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, pct, std::chars_format::fixed, 1);
    const std::string line = "Progress: " + std::string(text, res.ptr) + "%\r";
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
  }

  // Keeps the first failure of any thread and stops the others.
  void fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> lock(failure_mutex_);
      if (!failure_) failure_ = std::move(e);
    }
    stop_.store(true);
  }

  void rethrow_if_failed() {
    if (failure_) std::rethrow_exception(failure_);
  }

  const Model* dm_;
  void* user_;
  std::vector<uint32_t> var_order_;
  uint32_t word_count_;
  E best_energy_;
  std::vector<uint64_t> best_bits_;
  double best_tts_ = 0;
  double tts_offset_;
  std::mutex best_mutex_;
  bool best_energy_sols_ = false;
  bool topk_mode_ = false;
  uint64_t topk_ = 0;
  E threshold_{};
  bool has_threshold_ = false;
  std::vector<std::pair<E, std::vector<uint64_t>>> sols_;
  std::vector<double> sol_tts_;
  std::mutex list_mutex_;
  // Written by every thread now and then; kept off the line of stop_,
  // which every thread reads before every flip.
  alignas(64) std::atomic<uint64_t> flip_total_{0};
  double last_progress_ = 0;
  std::mutex print_mutex_;
  E target_{};
  bool has_target_ = false;
  // Set once a target is reached (best-only mode) or a thread failed;
  // never cleared within a search.
  alignas(64) std::atomic<bool> stop_{false};
  bool enable_default_callback_ = false;
  bool verbose_ = false;
  E last_printed_{};
  bool has_last_printed_ = false;
  std::atomic<uint32_t> cpu_branches_{0};
  // Chunks the devices took (of the GPU split).
  std::atomic<uint32_t> gpu_branches_{0};
  uint32_t total_branches_ = 0;
  // The device side, set only for a solver with a GPU context.
  GpuDriver<E> gpu_driver_;
  // How announce() hands an energy to the callback.
  void (*handout_)(ExhaustiveCallback, void*, const E&, const uint64_t*, double) = &hand_out<EnergyTraits<E>>;
  // The model's rows for the signed-gain flip, set by a solver whose model
  // has no terms of degree 3 or more; null keeps the row walk.
  const QuadraticRows<C, E>* quadratic_rows_ = nullptr;
  // Worker threads of the chunked search: the hardware concurrency.
  unsigned thread_count_;
  // Threads drop reports that their view of the best rules out: at or
  // above it in best-only mode, above it in the best-energy list mode.
  bool prefilter_best_ = false;
  bool prefilter_list_ = false;

 private:
  struct GpuHookData {
    SearchAlgorithm* algo;
    uint32_t word_count;
    SharedBestCell<E>* cell;
  };

  double space_size() const {
    double size = 1;
    for (uint32_t i = 0; i < dm_->var_count_; ++i) size *= 2;
    return size;
  }

  // The CPU-only split: the chunk states are built here, then the workers
  // take chunk indices from one counter until all 256 are gone or the
  // search stops.
  void cpu_chunks(Delta& base) {
    const uint32_t n = dm_->var_count_;
    std::vector<Delta> chunks;
    chunks.reserve(kChunkCount);
    chunks.push_back(base);
    build_chunk_states(base, n - kChunkBits, chunks);
    std::atomic<uint64_t> counter{0};
    const int64_t inner = int64_t{n} - kChunkBits - 1;
    auto worker = [&](uint64_t) {
      try {
        for (;;) {
          const uint64_t idx = counter.fetch_add(1);
          if (idx >= kChunkCount || stop_.load(std::memory_order_relaxed)) return;
          // A copy of its own: the chunk states lie side by side, and a
          // walk writes its state on every flip.
          Delta walk = chunks[idx];
          walk.report();
          walk.enumerate(inner);
        }
      } catch (...) {
        fail(std::current_exception());
      }
    };
    vexo::run_thread_pass(thread_count_, worker, [this](std::exception_ptr e) { fail(std::move(e)); });
    total_branches_ = kChunkCount;
    cpu_branches_.store(kChunkCount);
    rethrow_if_failed();
  }

  // The GPU split: chunk c fixes position n-e+i to bit i of c's Gray code.
  // The driver thread starts first; a failure on any side stops the grabs
  // by moving the counter to the end, and every thread is joined before
  // the first failure is raised.
  void gpu_chunks(const Delta& base) {
    const uint32_t n = dm_->var_count_;
    const uint32_t e = exhaustive_cuda::clamp_prefix_bits(gpu_driver_.prefix_bits(n, dm_->degree_count_), n);
    const uint32_t chunks = uint32_t{1} << e;
    total_branches_ = chunks;
    std::atomic<uint32_t> counter{0};
    SharedBestCell<E> cell(best_energy_);
    GpuHookData hook{this, word_count_, &cell};
    GpuChunkRun<E> run;
    run.chunks = chunks;
    run.prefix_bits = e;
    run.counter = &counter;
    run.best_cell = &cell;
    run.hook = &SearchAlgorithm::gpu_result_hook;
    run.hook_data = &hook;
    run.verbose = verbose_;
    run.target = has_target_ ? target_ : IntTraits<E>::kMin;
    run.device_chunks = &gpu_branches_;
    run.stop = &stop_;
    auto stop_grabs = [&](std::exception_ptr failure) {
      fail(std::move(failure));
      counter.store(chunks);
    };
    {
      std::thread driver([&] {
        try {
          gpu_driver_.run(run);
        } catch (...) {
          stop_grabs(std::current_exception());
        }
      });
      // Joins the driver also when starting the CPU threads fails.
      struct Joiner {
        std::thread& t;
        ~Joiner() { t.join(); }
      } joiner{driver};
      auto worker = [&](uint64_t) {
        try {
          gpu_side_cpu_worker(base, e, chunks, counter, cell);
        } catch (...) {
          stop_grabs(std::current_exception());
        }
      };
      vexo::run_thread_pass(thread_count_, worker, stop_grabs);
    }
    rethrow_if_failed();
  }

  void gpu_side_cpu_worker(const Delta& base, uint32_t e, uint32_t chunks, std::atomic<uint32_t>& counter,
                           SharedBestCell<E>& cell) {
    const uint32_t n = dm_->var_count_;
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) return;
      const uint32_t idx = counter.fetch_add(1);
      if (idx >= chunks) return;
      cpu_branches_.fetch_add(1);
      Delta walk = gpu_chunk_state(base, idx, e);
      walk.report();
      walk.enumerate(int64_t{n} - e - 1);
      cell.lower_to(best_energy());
    }
  }

  // Under best_mutex_: takes a strictly lower energy as the new best and
  // stops the search when it reaches the target.
  bool set_best(const E& energy, const uint64_t* words, double& t) {
    if (!(energy < best_energy_)) return false;
    best_energy_ = energy;
    std::copy(words, words + word_count_, best_bits_.begin());
    t = now();
    best_tts_ = t;
    if (has_target_ && !list_mode() && !(target_ < energy)) stop_.store(true);
    return true;
  }

  // The printed line (strictly decreasing within a search) and the
  // registered callback, which runs without any lock held.
  void announce(const E& energy, const uint64_t* words, double t) {
    if (enable_default_callback_) {
      std::lock_guard<std::mutex> lock(print_mutex_);
      if (!has_last_printed_ || energy < last_printed_) {
        last_printed_ = energy;
        has_last_printed_ = true;
        const std::string line = vexo::tts_line(t, energy);
        std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cout.flush();
      }
    }
    ExhaustiveCallback cb = callback_slot().load();
    if (cb != nullptr && user_ != nullptr) {
      const E copy = energy;
      handout_(cb, user_, copy, words, t);
    }
  }

  // The list lock is held until the best fields are set, so two reports of
  // an equal new best never clear each other's entry.
  void collect_best_list(const E& energy, const uint64_t* words, uint32_t count, E* seen) {
    double t = 0;
    bool improved = false;
    {
      std::lock_guard<std::mutex> list_lock(list_mutex_);
      if (best_energy_ < energy) return;
      if (energy < best_energy_) {
        sols_.clear();
        sol_tts_.clear();
      }
      sols_.emplace_back(energy, std::vector<uint64_t>(words, words + count));
      sol_tts_.push_back(now());
      std::lock_guard<std::mutex> best_lock(best_mutex_);
      improved = set_best(energy, words, t);
      if (seen != nullptr) *seen = best_energy_;
    }
    if (improved) announce(energy, words, t);
  }

  // False when the full list's threshold rejects the energy.
  bool collect_topk(const E& energy, const uint64_t* words, uint32_t count) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    if (has_threshold_ && threshold_ < energy) return false;
    if (topk_ == 0 || sols_.size() < topk_) {
      sols_.emplace_back(energy, std::vector<uint64_t>(words, words + count));
      sol_tts_.push_back(now());
      if (topk_ != 0 && sols_.size() == topk_) {
        threshold_ = sols_[largest_entry()].first;
        has_threshold_ = true;
      }
      return true;
    }
    const size_t worst = largest_entry();
    if (energy < sols_[worst].first) {
      sols_[worst].first = energy;
      sols_[worst].second.assign(words, words + count);
      sol_tts_[worst] = now();
      threshold_ = sols_[largest_entry()].first;
    }
    return true;
  }

  // The first (lowest-index) entry of the largest energy.
  size_t largest_entry() const {
    size_t worst = 0;
    for (size_t i = 1; i < sols_.size(); ++i) {
      if (sols_[worst].first < sols_[i].first) worst = i;
    }
    return worst;
  }

  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

}  // namespace vexo::exhaustive
