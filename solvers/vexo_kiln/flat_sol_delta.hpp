// FlatSolDelta: one CPU worker's search state, the shared flip state (exact
// energy, every variable's flip delta, heaps of improving and worsening
// flips, tabu list) with the Kiln tenure, plus the moves a worker makes
// with it (greedy descent, walk to a target solution, the tabu-walk move)
// and the record step that follows every flip: it updates the pass start,
// the search's best (the tracker) and the list, tries the best one-flip
// neighbour, and reports new bests. Local minima met are hashed into the
// thread's VisitedSet; revisits counts known ones in a row, modulo 90 since
// only (revisits div 3) mod 30 is ever used.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "solvers/easy_solver_impl/local_moves.hpp"
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"
#include "solvers/vexo_kiln/best_sol_tracker.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_search_context.hpp"
#include "solvers/vexo_kiln/power_best_sols.hpp"
#include "solvers/vexo_kiln/visited_set.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/thread_rng.hpp"
#include "vexo/tts_line.hpp"

namespace vexo::kiln {

// Serialises the "TTS = " lines of every CPU search in the process.
inline std::mutex& cb_print_mutex() {
  static std::mutex mutex;
  return mutex;
}

template <class C, class E>
class FlatSolDelta {
 public:
  using Model = DeltaModel<C, E>;
  using ET = IntTraits<E>;
  using State = easy::SolDeltaImpl<C, E, false>;

  static constexpr uint32_t kRevisitCycle = 90;

  // 7, or floor(n/2) on models of at most 13 variables.
  static uint32_t tenure_for(uint32_t n) { return n > 13 ? 7 : n / 2; }

  // The all-zero state over the search's shared objects.
  FlatSolDelta(const Model& model, KilnSearchContext<E>& ctx, std::shared_ptr<BestSolTracker<E>> pass_start,
               PowerBestSols<E>* list, const void* owner, VisitedSet& visited)
      : state_(model, tenure_for(model.var_count_)), ctx_(ctx), tracker_(ctx.tracker), pass_(std::move(pass_start)),
        list_(list), owner_(owner), visited_(visited), n_(model.var_count_) {}

  void set_all_ones() { state_.set_all_ones(); }

  void flip(uint32_t v) { state_.flip_with_updated_vars(v, false); }

  // Stop test, before every flip: the abort of a failed thread, the target,
  // the time limit, the end of the GPU search, the pass deadline.
  bool stop() const {
    if (ctx_.abort.load(std::memory_order_relaxed)) return true;
    if (ctx_.target_reached()) return true;
    if (ctx_.host_ended()) return true;
    if (ctx_.time_limit == 0 && ctx_.base_time == 0) return false;
    const double now = vexo::time().second;
    if (ctx_.time_limit_passed(now)) return true;
    return ctx_.base_time != 0 && now >= ctx_.deadline;
  }

  // Greedy descent, then the solution reached is looked up among the
  // known minima (also when the stop test cut the descent short).
  void greedy() {
    easy::greedy_descent(state_, [this] { return stop(); }, [this] { set_if_better(); });
    note_minimum();
  }

  void kick(uint64_t k) {
    easy::random_kick(state_, k, [this] { return stop(); }, [this] { set_if_better(); });
  }

  void move_to_bitarray(const std::vector<uint64_t>& target) {
    easy::move_to(state_, target, [this] { return stop(); }, [this] { set_if_better(); });
  }

  // One tabu-walk step: the move, its record, and a minimum check when no
  // improving flip remains.
  void tabu_step() {
    flip(tabu_move());
    set_if_better();
    if (state_.improving().empty()) note_minimum();
  }

  // The tabu walk's move. With one heap empty, the first non-tabu entry of
  // the other in its array order; with both filled, up to 2 * tenure draws
  // between the least worsening flip and a random improving one; otherwise
  // any non-tabu variable at random (tenure <= n/2 leaves one free).
  uint32_t tabu_move() {
    const auto& improving = state_.improving();
    const auto& positive = state_.positive();
    const auto& tabu = state_.tabu();
    if (!improving.empty() && !positive.empty()) {
      const uint64_t tries = uint64_t{2} * tabu.tenure();
      for (uint64_t t = 0; t < tries; ++t) {
        const uint32_t k = improving.size();
        const uint32_t c = random_below(k + 1) == 0 ? positive.first() : improving.select_at_random();
        if (!tabu.contains(c)) return c;
      }
    } else if (!improving.empty() || !positive.empty()) {
      for (const auto& entry : (improving.empty() ? positive : improving).items()) {
        if (!tabu.contains(entry.var)) return entry.var;
      }
    }
    uint32_t v;
    do {
      v = random_below(n_);
    } while (tabu.contains(v));
    return v;
  }

  // After every flip; no two of the shared objects' locks are held at once.
  void set_if_better() {
    const E& energy = state_.energy();
    if (!(energy < pass_->energy_snapshot())) return;
    const uint64_t* bits = state_.bits().data();
    pass_->offer(energy, bits);
    if (energy < tracker_->energy_snapshot()) {
      if (const auto [took, tts] = tracker_->offer(energy, bits); took) do_callback(energy, bits, tts);
    }
    if (list_ != nullptr) list_->insert(energy, bits, vexo::time().second - ctx_.start);
    const auto& improving = state_.improving();
    if (improving.empty()) return;
    const uint32_t v = improving.first();
    const E cand = ET::add(energy, state_.delta(v));
    if (!(cand < tracker_->energy_snapshot())) return;
    std::vector<uint64_t> copy = state_.bits();
    copy[v >> 6] ^= uint64_t{1} << (v & 63);
    if (const auto [took, tts] = tracker_->offer(cand, copy.data()); took) {
      do_callback(cand, copy.data(), tts);
      if (list_ != nullptr) list_->insert(cand, copy.data(), tts);
    }
  }

  // A new best: the "TTS = " line when asked for (every report prints), then
  // event 1 of the registered callback when the solver has an owner.
  void do_callback(const E& e, const uint64_t* bits, double tts) {
    if (ctx_.enable_default_callback) {
      const std::string line = vexo::tts_line(tts, e);
      std::lock_guard<std::mutex> lock(cb_print_mutex());
      std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
      std::cout.flush();
    }
    if (owner_ == nullptr) return;
    if (KilnProgressCallback cb = registered_callback()) {
      const E copy = e;
      vexo::EnergyTraits<E>::with_handout(copy, [&](const auto* energy) {
        cb(const_cast<void*>(owner_), energy, bits, kEventNewBest, tts);
      });
    }
  }

  // A local minimum: known ones count up, a new one resets the count.
  void note_minimum() {
    if (visited_.insert(state_.bits().data(), state_.word_count())) {
      revisits_ = 0;
    } else {
      revisits_ = (revisits_ + 1) % kRevisitCycle;
    }
  }

  // max(m, 2^((revisits div 3) mod 30) mod (floor(n/2) + 2)), in 32 bits.
  static uint64_t kick_size(uint64_t m, uint32_t revisits, uint32_t n) {
    const uint32_t power = uint32_t{1} << ((revisits / 3) % 30);
    const uint32_t k = power % (n / 2 + 2);
    return m > k ? m : k;
  }

  const State& state() const { return state_; }
  uint32_t revisits() const { return revisits_; }
  void set_revisits(uint32_t r) { revisits_ = r % kRevisitCycle; }

 private:
  State state_;
  KilnSearchContext<E>& ctx_;
  std::shared_ptr<BestSolTracker<E>> tracker_;
  std::shared_ptr<BestSolTracker<E>> pass_;
  PowerBestSols<E>* list_;
  const void* owner_;
  VisitedSet& visited_;
  const uint32_t n_;
  uint32_t revisits_ = 0;
};

}  // namespace vexo::kiln
