// The easy solver object behind the plug-in's C entries: the flat model,
// the counts reported as information, the thread count and the last search
// context. search() runs the restart schedule on the caller's thread: period
// k runs two passes of restart_scale(k) base times, the first from a fresh
// start and the second from the best so far, each pass starting
// thread_count threads and joining them. A failure on any thread stops the
// search and is raised again on the caller once every thread is joined.
#pragma once

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solvers/easy_solver_impl/easy_search_context.hpp"
#include "solvers/easy_solver_impl/easy_search_thread.hpp"
#include "solvers/easy_solver_impl/sol_list.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"
#include "vexo/number_text.hpp"
#include "vexo/out_record.hpp"
#include "vexo/plugin_callbacks.hpp"
#include "vexo/restart_scale.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/thread_pass.hpp"
#include "vexo/tts_line.hpp"

namespace vexo::easy {

// The process-wide callback slot of this plug-in; null switches reports off.
inline std::atomic<EasySolverCallback>& callback_slot() {
  static std::atomic<EasySolverCallback> slot{nullptr};
  return slot;
}

// Traits says how energies are read from texts and handed out: the
// build's EnergyTraits<E>, or NarrowedEnergyTraits when the cppint build
// searches a narrowed copy of its model.
template <class C, class E, class Traits = EnergyTraits<E>>
class EasySolverImpl {
 public:
  using Model = DeltaModel<C, E>;
  using Out = typename Traits::Out;
  using Record = OutRecord<Out>;
  using List = SolList<E>;
  using Thread = EasySearchThread<C, E, EasySolverImpl>;

  EasySolverImpl(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                 const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                 Traits traits = Traits())
      : owner_(owner),
        own_model_(std::make_unique<Model>(var_count, degree_count, constant, term_counts, literals, coeffs,
                                           "EasySolver")),
        model_(*own_model_), traits_(std::move(traits)), var_count_(var_count), words_((var_count + 63) / 64) {
    init_counts(degree_count, term_counts);
  }

  // Over a model built from the same tables elsewhere, which the caller
  // keeps alive as long as this solver.
  EasySolverImpl(void* owner, const Model& model, uint32_t degree_count, const uint32_t* term_counts, Traits traits)
      : owner_(owner), model_(model), traits_(std::move(traits)), var_count_(model.var_count_),
        words_((model.var_count_ + 63) / 64) {
    init_counts(degree_count, term_counts);
  }

  EasySolverImpl(const EasySolverImpl&) = delete;
  EasySolverImpl& operator=(const EasySolverImpl&) = delete;

  const Model& model() const { return model_; }
  uint64_t thread_count() const { return thread_count_; }
  uint64_t flip_count() const { return flip_count_; }
  uint64_t term_count() const { return term_count_; }
  uint64_t total_var_count() const { return total_var_count_; }
  const EasySearchContext<E>* context() const { return ctx_.get(); }

  List* search(Record* out, const KeyValue* params) {
    auto global = std::make_shared<BestSolHolder<E>>(var_count_, model_.energy_all_zero_,
                                                     std::vector<uint64_t>(words_, 0), elapsed_seconds());
    auto ctx = std::make_unique<EasySearchContext<E>>();
    ctx->global = std::move(global);
    ctx->collection = std::make_shared<EasyBestSols<E>>(0, false, words_);
    ctx->start = elapsed_seconds();
    ctx_ = std::move(ctx);
    EasySearchContext<E>& c = *ctx_;
    read_params(c, params);
    if (c.target) c.note_global(model_.energy_all_zero_);

    for (uint64_t k = 0;; ++k) {
      if (c.time_limit != 0 && elapsed_seconds() > c.start + c.time_limit) break;
      if (c.target_met.load(std::memory_order_relaxed)) break;
      const double d = static_cast<double>(restart_scale(k)) * c.base_time;
      time_limited_search(d, false);
      time_limited_search(d, true);
    }

    c.global->read([&](const E& energy, const std::vector<uint64_t>& bits, double time) {
      Traits::write_out(out->energy, energy);
      std::copy(bits.begin(), bits.end(), out->words);
      *out->tts = time;
    });
    flip_count_ = c.flip_total;

    std::vector<typename EasyBestSols<E>::Entry> entries = c.collection->entries();
    if (entries.empty()) return nullptr;
    auto list = std::make_unique<List>();
    list->entries.reserve(entries.size());
    for (auto& e : entries) list->entries.push_back({std::move(e.energy), std::move(e.bits), e.tts});
    return list.release();
  }

  // One pass of d seconds; every thread is joined before it returns, also
  // when one of them fails or a thread cannot be started.
  void time_limited_search(double d, bool from_best) {
    EasySearchContext<E>& c = *ctx_;
    c.pass_end = elapsed_seconds() + d;
    if (should_stop()) return;
    if (from_best) {
      c.global->read([&](const E& energy, const std::vector<uint64_t>& bits, double) {
        c.pass = std::make_shared<BestSolHolder<E>>(var_count_, energy, bits, elapsed_seconds());
      });
    } else {
      c.pass = std::make_shared<BestSolHolder<E>>(var_count_, model_.energy_all_zero_,
                                                  std::vector<uint64_t>(words_, 0), elapsed_seconds());
    }
    run_thread_pass(
        thread_count_, [this](uint64_t i) { run_thread(i); },
        [this, &c](std::exception_ptr e) { c.fail(name_thread_count(std::move(e), thread_count_)); }, thread_start_);
    c.rethrow_if_failed();
  }

  // Body of search thread i; a failure is handed to the context.
  void run_thread(uint64_t i) {
    EasySearchContext<E>& c = *ctx_;
    try {
      Thread thread(*this, c, i);
      struct AddFlips {
        EasySearchContext<E>& c;
        Thread& t;
        ~AddFlips() {
          std::lock_guard<std::mutex> lock(c.flip_mutex);
          c.flip_total += t.flips();
        }
      } add_flips{c, thread};
      thread.run();
    } catch (...) {
      c.fail(std::current_exception());
    }
  }

  // Test seam: how a pass starts its threads (std::thread unless a stand-in
  // is set, which lets a test refuse a start without exhausting the system).
  ThreadStart& thread_start_for_testing() { return thread_start_; }

  bool should_stop() const {
    const EasySearchContext<E>& c = *ctx_;
    if (c.abort.load(std::memory_order_relaxed)) return true;
    if (c.target_met.load(std::memory_order_relaxed)) return true;
    if (c.time_limit == 0 && c.base_time == 0) return false;
    const double now = elapsed_seconds();
    if (c.time_limit != 0 && now > c.start + c.time_limit) return true;
    return c.base_time != 0 && now >= c.pass_end;
  }

  // A new global best: the "TTS = " line when asked for and lower than the
  // last printed one, then the registered callback, all under the print
  // mutex so reports never overlap.
  void report(const E& e, const uint64_t* bits, double tts) {
    EasySearchContext<E>& c = *ctx_;
    std::lock_guard<std::mutex> lock(c.print_mutex);
    if (c.enable_default_callback && (!c.last_printed || e < *c.last_printed)) {
      const std::string line = tts_line(tts, e);
      // Unformatted output: the stream's flags, fill and locale play no part.
      std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
      std::cout.flush();
      c.last_printed = e;
    }
    if (EasySolverCallback cb = callback_slot().load()) {
      Traits::with_handout(e, [&](const Out* energy) { cb(owner_, energy, bits, 1, tts); });
    }
  }

  // Counts first, then the core's texts (each copied at once); TextSource is
  // called with a key and returns the core's text for it.
  template <class TextSource>
  KeyValue* get_info(TextSource&& text_of) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.emplace_back("flip_count", std::to_string(flip_count_));
    pairs.emplace_back("var_count", std::to_string(var_count_));
    pairs.emplace_back("term_count", std::to_string(term_count_));
    pairs.emplace_back("total_var_count", std::to_string(total_var_count_));
    for (const char* key : {"version", "cpu_name", "cpu_threads", "total_ram", "hostname"})
      pairs.emplace_back(key, std::string(text_of(key)));
    return make_info_array(pairs);
  }

  static void free_info(KeyValue* info) { free_info_array(info); }

 private:
  // The counts reported as information, and the default thread count.
  void init_counts(uint32_t degree_count, const uint32_t* term_counts) {
    for (uint32_t d = 0; d < degree_count; ++d) {
      term_count_ += term_counts[d];
      total_var_count_ += uint64_t{d + 1} * term_counts[d];
    }
    const unsigned hw = std::thread::hardware_concurrency();
    thread_count_ = hw > 4 ? hw : 4;
  }

  void read_params(EasySearchContext<E>& c, const KeyValue* params) {
    if (params == nullptr) return;
    for (const KeyValue* p = params; p->key != nullptr; ++p) {
      const std::string key = p->key;
      const std::string value = p->value != nullptr ? p->value : "";
      if (key == "time_limit") {
        c.time_limit = parse_finite_seconds("EasySolver", key, value);
      } else if (key == "target_energy") {
        c.target = traits_.parse_target("EasySolver", value);
      } else if (key == "thread_count") {
        thread_count_ = static_cast<uint64_t>(static_cast<int64_t>(parse_int(value)));
      } else if (key == "enable_default_callback") {
        c.enable_default_callback = value == "1" || value == "true";
      } else if (key == "topk_sols") {
        const int cap = parse_int(value);
        c.collection = std::make_shared<EasyBestSols<E>>(static_cast<uint64_t>(static_cast<int64_t>(cap)), false,
                                                         words_);
      } else if (key == "best_energy_sols") {
        const int cap = value.empty() || value == "0" ? 0 : parse_int(value);
        c.collection = std::make_shared<EasyBestSols<E>>(static_cast<uint64_t>(static_cast<int64_t>(cap)), true,
                                                         words_);
      } else if (key == "base_time") {
        c.base_time = parse_finite_seconds("EasySolver", key, value);
      }
    }
  }

  void* const owner_;
  std::unique_ptr<Model> own_model_;  // null when the model is borrowed
  const Model& model_;
  [[no_unique_address]] Traits traits_;
  const uint32_t var_count_;
  const uint32_t words_;
  uint64_t term_count_ = 0;
  uint64_t total_var_count_ = 0;
  uint64_t thread_count_ = 4;
  uint64_t flip_count_ = 0;
  ThreadStart thread_start_;
  std::unique_ptr<EasySearchContext<E>> ctx_;
};

}  // namespace vexo::easy
