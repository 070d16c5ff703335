// PowerSolverImpl: the Kiln plug-in's CPU solver over one model. A search
// runs periods of two passes by the restart schedule (one pass from the
// all-zero assignment, one from the best so far), each pass starting T
// workers and joining them; event 0 is raised at the start and timer
// ticks (event 2) between periods, on the searching thread; a model
// without variables has its constant at once, after event 0. A failure on
// any worker stops the pass and is raised on the searching thread once
// every worker is joined. The solver keeps nothing of a search but a
// pending hint.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/cpu_hint.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_core_text.hpp"
#include "solvers/vexo_kiln/kiln_search_context.hpp"
#include "solvers/vexo_kiln/power_best_sols.hpp"
#include "solvers/vexo_kiln/power_sol.hpp"
#include "solvers/vexo_kiln/run_worker.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"
#include "vexo/number_text.hpp"
#include "vexo/restart_scale.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/solution_words.hpp"
#include "vexo/thread_pass.hpp"

namespace vexo::kiln {

template <class C, class E>
class PowerSolverImpl {
 public:
  using Model = DeltaModel<C, E>;
  using SearchContext = KilnSearchContext<E>;
  using List = PowerBestSols<E>;
  using Tracker = BestSolTracker<E>;

  // More workers than this cannot be reserved.
  static constexpr uint64_t kMaxThreads = uint64_t{1} << 59;

  // The tables must outlive the solver.
  PowerSolverImpl(const void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                  const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs)
      : owner_(owner),
        model_(var_count, degree_count, constant, term_counts, literals, coeffs, "KilnSolver"),
        words_(solution_word_count(var_count)) {}

  PowerSolverImpl(const PowerSolverImpl&) = delete;
  PowerSolverImpl& operator=(const PowerSolverImpl&) = delete;

  const Model& model() const { return model_; }
  uint32_t word_count() const { return words_; }
  const void* owner() const { return owner_; }

  void hint(const uint64_t* words) { hint_.give(words, words_); }
  bool hint_pending() const { return hint_.pending(); }

  // The pairs in order, up to the first null key; unknown keys are
  // ignored and a later pair overrides an earlier one. Times must be finite
  // numbers within the double range: no deadline test would ever end a
  // search on NaN or infinity, and the GPU search refuses the same texts by
  // name. A negative base_time would end every pass before it starts, so
  // the search would idle to its time limit: it is refused too.
  static void read_params(SearchContext& c, const KeyValue* params) {
    if (params == nullptr) return;
    for (const KeyValue* p = params; p->key != nullptr; ++p) {
      const std::string key = p->key;
      const std::string value = p->value != nullptr ? p->value : "";
      if (key == "time_limit") {
        c.time_limit = vexo::parse_seconds_in_range("KilnSolver", key, value);
      } else if (key == "thread_count") {
        c.thread_count = std::stoul(value);
      } else if (key == "target_energy") {
        c.target = vexo::EnergyTraits<E>::parse_target("KilnSolver", value);
        c.has_target = true;
      } else if (key == "base_time") {
        c.base_time = vexo::parse_seconds_in_range("KilnSolver", key, value);
        if (c.base_time < 0) {
          throw std::invalid_argument("KilnSolver: \"base_time\" must not be negative, not \"" + value + "\"");
        }
      } else if (key == "topk_sols" || key == "best_energy_sols") {
        const uint64_t capacity = std::stoul(value);
        c.list_capacity = capacity == 0 ? List::kNoLimit : capacity;
        c.best_energy_mode = key == "best_energy_sols";
      } else if (key == "enable_default_callback") {
        c.enable_default_callback = value == "1" || value == "true";
      }
    }
  }

  // One search on the calling thread; the best solution goes to `record`,
  // whose word count must be the model's. Returns the list, or null when
  // none was asked for or it stayed empty.
  std::unique_ptr<List> search(detail::PowerSol<E>& record, const KeyValue* params) {
    check_word_count(record.word_count);
    SearchContext c;
    read_params(c, params);
    c.start = vexo::time().second;
    c.tracker = std::make_shared<Tracker>(model_.var_count_, model_.energy_all_zero_, std::vector<uint64_t>{},
                                          c.start);
    double interval = -1.0;
    if (KilnProgressCallback cb = registered_callback()) {
      const std::vector<uint64_t> zeros(words_, 0);
      const double r = call(cb, model_.energy_all_zero_, words_ != 0 ? zeros.data() : nullptr, kEventStart, 0.0);
      interval = r > 0 ? r : -1.0;
    }
    std::unique_ptr<List> list;
    if (c.list_capacity != 0) list = std::make_unique<List>(c.list_capacity, words_, c.best_energy_mode);
    if (model_.var_count_ == 0) {
      // Nothing to search: the constant is found at once, and it is what
      // the list holds, as in a GPU search.
      if (list != nullptr) list->insert(model_.energy_all_zero_, nullptr, 0.0);
    } else {
      run_periods(c, list.get(), interval);
    }
    c.tracker->read([&](const E& e, const std::vector<uint64_t>& bits, double tts) {
      record.energy = e;
      std::copy(bits.begin(), bits.end(), record.words.begin());
      record.tts = tts;
    });
    if (list != nullptr && list->count() == 0) list.reset();
    return list;
  }

  // Periods until the target, the time limit or the end of the GPU search;
  // with an interval above 0, a timer tick between periods once the
  // interval has passed since the last one.
  void run_periods(SearchContext& c, List* list, double interval) {
    double last = 0.0;
    for (uint64_t k = 0;; ++k) {
      if (c.target_reached() || c.host_ended()) break;
      if (c.time_limit_passed(vexo::time().second)) break;
      if (interval > 0) interval = timer_tick(c, interval, last);
      const double d = static_cast<double>(vexo::restart_scale(k)) * c.base_time;
      time_limited_search(c, false, list, d);
      time_limited_search(c, true, list, d);
    }
  }

  // One pass of d seconds from the all-zero assignment or from the best so
  // far; every worker is joined before it returns.
  void time_limited_search(SearchContext& c, bool from_best, List* list, double d) {
    c.deadline = vexo::time().second + d;
    if (c.target_reached() || c.host_ended() || c.time_limit_passed(vexo::time().second)) return;
    std::shared_ptr<Tracker> pass;
    if (from_best) {
      c.tracker->read([&](const E& e, const std::vector<uint64_t>& bits, double) {
        pass = std::make_shared<Tracker>(model_.var_count_, e, bits, c.start);
      });
    } else {
      pass = std::make_shared<Tracker>(model_.var_count_, model_.energy_all_zero_, std::vector<uint64_t>{}, c.start);
    }
    if (c.thread_count == 0 || c.thread_count > kMaxThreads) throw std::length_error("vector::reserve");
    vexo::run_thread_pass(
        c.thread_count,
        [&](uint64_t j) {
          try {
            run_worker<C, E>(model_, hint_, c, j, pass, list, owner_);
          } catch (...) {
            c.fail(std::current_exception());
          }
        },
        [&c](std::exception_ptr e) { c.fail(std::move(e)); });
    c.rethrow_if_failed();
  }

  // "var_count", "term_count" (n + quadratic terms + terms of degree 3 and
  // more), "version", "mode", "gpu_count", then the host texts.
  KeyValue* get_info() const { return make_info_array(info_pairs()); }

  std::vector<std::pair<std::string, std::string>> info_pairs() const {
    uint64_t terms = uint64_t{model_.var_count_} + model_.term2_other_.size() / 2;
    for (uint32_t d = 2; d < model_.degree_count_; ++d) terms += model_.term_count(d);
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.emplace_back("var_count", std::to_string(model_.var_count_));
    pairs.emplace_back("term_count", std::to_string(terms));
    pairs.emplace_back("version", core_text("version"));
    pairs.emplace_back("mode", "CPU");
    pairs.emplace_back("gpu_count", "0");
    for (const char* key : {"cpu_name", "cpu_threads", "total_ram", "hostname"}) pairs.emplace_back(key, core_text(key));
    return pairs;
  }

  static void free_info(KeyValue* info) { free_info_array(info); }

  // A record or list of another word count than the model's would be
  // written past its end.
  void check_word_count(uint32_t words) const {
    if (words != words_) {
      throw std::invalid_argument("KilnSolver: var_count gives " + std::to_string(words) +
                                  " solution words, the model has " + std::to_string(words_));
    }
  }

 private:

  double call(KilnProgressCallback cb, const E& e, const uint64_t* words, int32_t event, double time) const {
    double r = -1.0;
    vexo::EnergyTraits<E>::with_handout(e, [&](const auto* energy) {
      r = cb(const_cast<void*>(owner_), energy, words, event, time);
    });
    return r;
  }

  // Event 2 with the best so far, when the interval has passed; returns the
  // interval for the next period (-1: no more ticks).
  double timer_tick(SearchContext& c, double interval, double& last) const {
    KilnProgressCallback cb = registered_callback();
    if (cb == nullptr) return interval;
    const double t = vexo::time().second - c.start;
    if (t - last < interval) return interval;
    E e{};
    std::vector<uint64_t> bits;
    c.tracker->read([&](const E& energy, const std::vector<uint64_t>& b, double) {
      e = energy;
      bits = b;
    });
    const double r = call(cb, e, bits.data(), kEventTimer, t);
    last = t;
    if (r > 0) return r;
    if (r == 0) return -1.0;
    return interval;
  }

  const void* const owner_;
  const Model model_;
  const uint32_t words_;
  CpuHint hint_;
};

}  // namespace vexo::kiln
