// One search thread of a pass: its own flip state and the fixed cycle of
// moves (kick, greedy, move to the pass best, kick, greedy, tabu walk of L
// steps, greedy, kick, greedy, kick-size update) until the stop test fires.
// Every flip is followed by the record step, which feeds the shared
// holders, the reports and the collection. Walk lengths are spaced
// geometrically over the threads, from 100 to about n/2.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "solvers/easy_solver_impl/easy_min_heap.hpp"
#include "solvers/easy_solver_impl/easy_search_context.hpp"
#include "solvers/easy_solver_impl/local_moves.hpp"
#include "solvers/easy_solver_impl/sol_delta_impl.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/search_clock.hpp"
#include "vexo/thread_rng.hpp"
#include "vexo/throw_message_impl.hpp"

namespace vexo::easy {

// Tabu-walk length of thread i among t threads for n variables.
inline uint64_t walk_length(uint32_t n, uint64_t i, uint64_t t) {
  const uint64_t half = n / 2;
  if (t <= 1) return half;
  const double l = std::pow(std::pow(static_cast<double>(half) / 100.0, 1.0 / static_cast<double>(t - 1)),
                            static_cast<double>(i)) *
                   100.0;
  const uint64_t walk = static_cast<uint64_t>(l);
  return walk < 100 ? 100 : walk;
}

// Next kick size: back to 1 when the pass best changed, otherwise one more,
// wrapping from floor(L/2) to 1 (from floor(L/2) - 1 with cycle_extra 0).
inline uint64_t next_kick_size(uint64_t r, uint64_t walk, bool pass_changed, uint64_t cycle_extra = 1) {
  if (pass_changed) return 1;
  const uint64_t m = walk / 2 + cycle_extra;
  const uint64_t next = (r + 1) % m;
  return next == 0 ? 1 : next;
}

// Solver is the EasySolverImpl this thread serves: it provides model(),
// thread_count(), should_stop() and report().
template <class C, class E, class Solver>
class EasySearchThread {
 public:
  using ET = IntTraits<E>;

  EasySearchThread(Solver& solver, EasySearchContext<E>& ctx, uint64_t index)
      : solver_(solver), ctx_(ctx), global_(ctx.global), pass_(ctx.pass), state_(solver.model()),
        n_(solver.model().var_count_), index_(index) {
    walk_ = walk_length(n_, index, solver.thread_count());
    saved_ = pass_->energy();
    pass_seen_ = saved_;
    if (index % 2 == 1) state_.set_all_ones();
  }

  // The cycle; returns when the stop test fires. A model without variables
  // has nothing to flip, so the thread ends at once.
  void run() {
    if (n_ == 0) return;
    while (!stop()) {
      kick();
      greedy_descent();
      move_to_pass_best();
      kick();
      greedy_descent();
      tabu_walk();
      greedy_descent();
      kick();
      greedy_descent();
      const E e = pass_->energy();
      kick_size_ = next_kick_size(kick_size_, walk_, !(e == saved_));
      saved_ = e;
    }
  }

  uint64_t flips() const { return state_.flips(); }
  uint64_t walk() const { return walk_; }
  uint64_t kick_size() const { return kick_size_; }
  const SolDeltaImpl<C, E>& state() const { return state_; }

  // Flip and record: the unit every phase is made of.
  void flip(uint32_t v) {
    state_.flip_with_updated_vars(v, false);
    record();
  }

  void kick() {
    random_kick(state_, kick_size_, [this] { return stop(); }, [this] { record(); });
  }

  void greedy_descent() {
    easy::greedy_descent(state_, [this] { return stop(); }, [this] { record(); });
  }

  // Walks to the pass best as it stood at the start of the walk, always
  // taking the remaining differing variable of smallest delta.
  void move_to_pass_best() {
    move_to(state_, pass_->bits(), [this] { return stop(); }, [this] { record(); });
  }

  void tabu_walk() {
    for (uint64_t step = 0; step < walk_; ++step) {
      if (stop()) return;
      flip(pos_min());
    }
  }

  // The tabu walk's move: with k improving variables, an improving one at
  // random with probability k/(k+1), else the least worsening one; tabu
  // variables are skipped, with a random non-tabu variable as the fallback.
  uint32_t pos_min() {
    const auto& improving = state_.improving();
    const auto& positive = state_.positive();
    const auto& tabu = state_.tabu();
    const uint64_t tries = uint64_t{2} * tabu.tenure();
    for (uint64_t m = 0; m < tries; ++m) {
      uint32_t c;
      if (positive.empty() || improving.empty()) {
        c = random_below(n_);
      } else {
        const uint32_t k = improving.size();
        c = random_below(k + 1) != 0 ? improving.select_at_random() : positive.first();
      }
      if (c == 0xFFFFFFFFu) throw std::runtime_error(throw_message_impl("SolDeltaImpl::pos_min: Unexpected error"));
      if (!tabu.contains(c)) return c;
    }
    uint32_t c;
    do {
      c = random_below(n_);
    } while (tabu.contains(c));
    return c;
  }

  // After every flip: when the pass best improves, update the global best,
  // try the best one-flip neighbour there, and offer to the collection
  // (the neighbour too, when it became the global best).
  // pass_seen_ is the lowest pass energy this thread has seen; the holder
  // only falls, so a state at or above it cannot improve the pass and is
  // rejected without taking the lock.
  void record() {
    const E& energy = state_.energy();
    if (!(energy < pass_seen_)) return;
    const uint64_t* bits = state_.bits().data();
    const auto now = [] { return elapsed_seconds(); };
    if (!pass_->offer(energy, bits, now).first) {
      pass_seen_ = pass_->energy();
      return;
    }
    pass_seen_ = energy;
    if (const auto [took, time] = global_->offer(energy, bits, now); took) {
      ctx_.note_global(energy);
      solver_.report(energy, bits, time);
    }
    // A neighbour that became the global best was reported, so it goes to
    // the list as well (after the state, which a top-k list may still hold):
    // with a target the search can end right after this step.
    bool neighbour_taken = false;
    std::vector<uint64_t> neighbour;
    E neighbour_energy{};
    double neighbour_time = 0;
    const auto& improving = state_.improving();
    if (!improving.empty()) {
      const uint32_t v = improving.first();
      const E cand = ET::add(energy, state_.delta(v));
      if (cand < global_->energy()) {
        std::vector<uint64_t> copy = state_.bits();
        copy[v >> 6] ^= uint64_t{1} << (v & 63);
        if (const auto [took, time] = global_->offer(cand, copy.data(), now); took) {
          ctx_.note_global(cand);
          solver_.report(cand, copy.data(), time);
          neighbour_taken = true;
          neighbour = std::move(copy);
          neighbour_energy = cand;
          neighbour_time = time;
        }
      }
    }
    if (ctx_.collection->active()) {
      ctx_.collection->offer(energy, bits, global_->time());
      if (neighbour_taken) ctx_.collection->offer(neighbour_energy, neighbour.data(), neighbour_time);
    }
  }

 private:
  bool stop() const { return solver_.should_stop(); }

  Solver& solver_;
  EasySearchContext<E>& ctx_;
  std::shared_ptr<BestSolHolder<E>> global_;
  std::shared_ptr<BestSolHolder<E>> pass_;
  SolDeltaImpl<C, E> state_;
  const uint32_t n_;
  const uint64_t index_;
  uint64_t walk_ = 0;
  uint64_t kick_size_ = 1;
  E saved_{};
  E pass_seen_{};
};

}  // namespace vexo::easy
