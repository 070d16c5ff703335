// SolPools, the solution pools of one GPU search: for each of its P pools
// ten phase slots (a result goes into slot phase mod 10 of its pool, ordered
// by energy with the newest first among equals, near-duplicates replaced in
// place), per-pool stagnation counts and variable frequencies, and the
// counts of targets by mode and kind. It also makes targets: a kind chosen
// from the kinds that did well in the slot (or from the choice list), a
// mode, and words built by one of the genetic operators.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/bit_array_view.hpp"
#include "solvers/vexo_kiln/ga_type.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/host_to_device_attr.hpp"
#include "solvers/vexo_kiln/kiln_random.hpp"
#include "solvers/vexo_kiln/kiln_text.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/sol_pool.hpp"
#include "solvers/vexo_kiln/sorted_term_list.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"

namespace vexo::kiln {

// A target for the kernel: its record and its own words.
struct Target {
  HostToDeviceAttr attr;
  BitArray words;
};

template <class C, class E>
class SolPools {
 public:
  using Pool = SolPool<C, E>;
  using Element = PoolElement<E>;
  static constexpr uint32_t kSlots = 10;
  static constexpr uint32_t kNoPool = 0xFFFFFFFFu;

  SolPools(uint32_t total_pools, uint32_t var_count, Pool top, SortedTermList<C> terms = {})
      : top_(std::move(top)), n_(var_count), total_pools_(total_pools), stagnation_(total_pools, 0),
        pool_phase_(total_pools, 0), frequencies_(total_pools), sample_count_(total_pools, 0),
        terms_(std::move(terms)) {
    slots_.reserve(size_t{total_pools} * kSlots);
    for (size_t i = 0; i < size_t{total_pools} * kSlots; ++i) slots_.emplace_back(var_count);
  }

  SolPools(const SolPools&) = delete;
  SolPools& operator=(const SolPools&) = delete;

  // Files one device result of pool g: into the top pool, then into slot
  // (phase mod 10) of pool g.
  void insert_solpool(uint32_t g, const ResultView<E>& r) {
    const bool top_new_best = top_.insert_top_sol(r);
    const DeviceToHostAttr<E>& a = r.record;
    Pool& slot = this->slot(g, a.phase % kSlots);
    std::lock_guard<std::mutex> lock(slot.mutex());
    std::vector<Element>& v = slot.elements();
    if (pool_phase_[g] < a.phase) {
      v.clear();
      pool_phase_[g] = a.phase;
      std::fill(frequencies_[g].begin(), frequencies_[g].end(), 0u);
      sample_count_[g] = 0;
    }
    const size_t cap = ThreadVars<C, E>::instance().pool_capacity == 0 ? 1 : ThreadVars<C, E>::instance().pool_capacity;
    if (v.size() >= cap && v.back().energy < a.energy) {
      slot.publish_head();
      return;
    }
    const uint32_t p = a.popcount;
    const uint32_t threshold = std::min(p, n_ - p) / 10;
    bool replaced = false;
    for (Element& el : v) {
      if (el.energy == a.energy && distance(el.bits.data(), r.words) <= threshold) {
        el = Element::from(r, words());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      v.push_back(Element::from(r, words()));
      size_t i = v.size() - 1;
      while (i > 0 && !(v[i - 1].energy < v[i].energy)) {
        std::swap(v[i - 1], v[i]);
        --i;
      }
      const bool moved = i != v.size() - 1;
      if (!moved && v.size() > 1) ++stagnation_[g];
      // A new best of the slot; the first solution of an empty slot is one too.
      const bool slot_best = i == 0 && (v.size() == 1 || v[0].energy < v[1].energy);
      if (v.size() > cap) v.pop_back();
      slot.publish_head();
      if (slot_best) verbose_print(top_new_best, g, a.phase);
    } else {
      slot.publish_head();
    }
    std::vector<uint32_t>& f = frequencies_[g];
    if (f.empty()) f.assign(n_, 0);
    for (uint32_t i = 0; i < n_; ++i) {
      if ((r.words[i >> 6] >> (i & 63)) & 1) ++f[i];
    }
    ++sample_count_[g];
  }

  // A copy of an element of slot (g, k) chosen with a bias to the front,
  // or random words when the slot is empty. The caller holds the slot's
  // mutex.
  BitArray get_bitarray_at_random(uint32_t g, uint32_t k) {
    return biased_copy(slot(g, k).elements());
  }

  // The progress line for pool g in `phase`: slot times, the top pool's
  // and every pool's best of the phase's slot, and the phase window.
  void verbose_print(bool top_new_best, uint32_t g, uint32_t phase) {
    if (ThreadVars<C, E>::instance().verbose == 0) return;
    std::lock_guard<std::mutex> lock(verbose_mutex());
    const uint32_t k = phase % kSlots;
    std::ostringstream os = plain_stream();
    os << std::fixed << std::setprecision(3);
    const PoolHead<E> top = top_.head();
    os << (g < total_pools_ ? slot(g, k).head().time : top.time) << "s ";
    if (top_new_best) {
      os << red << energy_text(top.energy) << reset;
    } else {
      os << energy_text(top.energy);
    }
    os << ga_type_letter(top.ga_type) << " |";
    uint8_t half = 0;
    for (uint32_t i = 0; i < total_pools_; ++i) {
      const PoolHead<E> h = slot(i, k).head();
      if (!h.present) {
        os << " - ";
      } else if (i == g) {
        os << " ";
        if (top_new_best) {
          os << red;
        } else {
          os << green;
        }
        os << energy_text(h.energy) << reset << ga_type_letter(h.ga_type);
        half = h.half;
      } else {
        os << " " << energy_text(h.energy) << ga_type_letter(h.ga_type);
      }
    }
    if (g != kNoPool) os << (half == 1 ? " [" : " (") << phase << (half == 1 ? "]" : ")");
    const auto [start, length] = HostTimer::instance().phase_window();
    os << start << " " << length << "\n";
    print_line(os.str());
  }

  // The next target for pool g; the slot is phase mod 10 of the given
  // phase, the record's phase the timer's current one.
  Target generate_target(uint32_t g, uint32_t phase) {
    const uint32_t k = phase % kSlots;
    Pool& s = slot(g, k);
    std::lock_guard<std::mutex> lock(s.mutex());
    const std::vector<Element>& v = s.elements();
    HostTimer& timer = HostTimer::instance();
    Target t{HostToDeviceAttr{}, BitArray(n_)};
    t.attr.id = HostToDeviceAttr::next_id();
    t.attr.phase = timer.phase();
    t.attr.ga_type = GAType::Void;
    const auto vars = GlobalVars<C, E>::instance();

    GAType kind = GAType::Random;
    if (!v.empty()) {
      if (random_u32() % 20 != 0) {
        kind = v[random_below64(v.size())].ga_type;
        // Init, and any code no operator makes, draw from the choice list.
        if (kind == GAType::Init || static_cast<uint8_t>(kind) >= kGATypeCount) kind = choice();
      } else {
        kind = choice();
      }
    }
    if (vars && vars->hint_counter.load() > 0 && random_u32() % (kGATypeChoiceCount + 1) == 0) kind = GAType::Hint;

    const uint32_t strategy = ThreadVars<C, E>::instance().strategy;
    uint32_t mode = 0;
    if (strategy == 0 || strategy == 1) {
      mode = strategy;
    } else if (v.empty()) {
      mode = random_u32() & 1;
    } else if (random_u32() % 20 != 0) {
      mode = v[random_below64(v.size())].mode;
    } else {
      mode = random_u32() & 1;
    }
    t.attr.mode = mode;
    t.attr.ga_type = kind;
    (mode == 0 ? pos_min_count : cyclic_min_count).fetch_add(1, std::memory_order_relaxed);
    ga_type_counts[static_cast<uint8_t>(kind)].fetch_add(1, std::memory_order_relaxed);
    t.attr.half = timer.half() ? 1 : 0;

    switch (kind) {
      case GAType::Best: make_best(t, v); break;
      case GAType::Mutation:
        t.words = biased_copy(v);
        t.words.view().random_flip(stagnation_[g] + 10);
        break;
      case GAType::PopCountMutation: {
        const uint32_t m = v.empty() ? 10 : v[biased_index(v.size())].popcount + 10;
        t.words = biased_copy(v);
        t.words.view().random_flip(m);
        break;
      }
      case GAType::CrossOver: {
        t.words = biased_copy(v);
        BitArray other = biased_copy(v);
        t.words.view().crossover(other.view());
        break;
      }
      case GAType::XCrossOver: make_x_crossover(t, g, k, v); break;
      case GAType::Hint: make_hint(t, vars.get()); break;
      case GAType::TermGuided: make_term_guided(t, v); break;
      case GAType::FreqSample: make_freq_sample(t, g); break;
      default: t.words.view().random(); break;
    }
    return t;
  }

  Pool& top() { return top_; }
  Pool& slot(uint32_t g, uint32_t k) { return slots_[size_t{g} * kSlots + k]; }
  uint32_t total_pools() const { return total_pools_; }
  uint32_t stagnation(uint32_t g) const { return stagnation_[g]; }
  uint32_t pool_phase(uint32_t g) const { return pool_phase_[g]; }
  uint32_t sample_count(uint32_t g) const { return sample_count_[g]; }
  const std::vector<uint32_t>& frequencies(uint32_t g) const { return frequencies_[g]; }
  const SortedTermList<C>& terms() const { return terms_; }

  // Targets made, by mode and by kind (the initial targets are not counted).
  std::atomic<uint64_t> pos_min_count{0};
  std::atomic<uint64_t> cyclic_min_count{0};
  std::atomic<uint64_t> ga_type_counts[kGATypeCount] = {};

  static std::mutex& verbose_mutex() {
    static std::mutex m;
    return m;
  }

 private:
  uint32_t words() const { return solution_word_count(n_); }

  uint32_t distance(const uint64_t* a, const uint64_t* b) const {
    uint32_t d = 0;
    for (uint32_t i = 0; i < words(); ++i) d += static_cast<uint32_t>(std::popcount(a[i] ^ b[i]));
    return d;
  }

  static GAType choice() { return kGATypeChoices[random_below64(kGATypeChoiceCount)]; }

  // floor(u * u * c) in single precision with u a 32-bit draw over 2^32;
  // rounding can reach c, which counts as 0.
  static size_t biased_index(size_t c) {
    const float u = static_cast<float>(random_u32()) * 0x1p-32f;
    const size_t i = static_cast<size_t>(u * u * static_cast<float>(c));
    return i < c ? i : 0;
  }

  BitArray biased_copy(const std::vector<Element>& v) const {
    BitArray out(n_);
    if (v.empty()) {
      out.view().random();
    } else {
      const Element& el = v[biased_index(v.size())];
      std::copy(el.bits.begin(), el.bits.end(), out.data());
    }
    return out;
  }

  // Second half of a phase: the search's best (the CPU best when it is
  // strictly better than the top pool's); first half: the slot's best.
  void make_best(Target& t, const std::vector<Element>& v) {
    if (t.attr.half == 1) {
      E top_energy = kLargestEnergy<E>;
      bool top_present = false;
      {
        std::lock_guard<std::mutex> lock(top_.mutex());
        if (!top_.elements().empty()) {
          top_energy = top_.elements().front().energy;
          top_present = true;
        }
      }
      if (auto cpu = PublishedCpuBest<E>::instance().get(); cpu && cpu->energy_snapshot() < top_energy) {
        const std::vector<uint64_t> bits = cpu->bits();
        std::copy_n(bits.begin(), std::min<size_t>(bits.size(), words()), t.words.data());
        return;
      }
      if (top_present) {
        std::lock_guard<std::mutex> lock(top_.mutex());
        if (!top_.elements().empty()) {
          const auto& b = top_.elements().front().bits;
          std::copy(b.begin(), b.end(), t.words.data());
          return;
        }
      }
      t.words.view().random();
      return;
    }
    if (v.empty()) {
      t.words.view().random();
    } else {
      std::copy(v.front().bits.begin(), v.front().bits.end(), t.words.data());
    }
  }

  // The other parent comes from the same slot of the previous pool. With
  // one pool in all that is the slot already held; otherwise the slot is
  // only taken when free, so no host thread ever waits on a second slot
  // (a busy slot means a plain crossover within the held one).
  void make_x_crossover(Target& t, uint32_t g, uint32_t k, const std::vector<Element>& v) {
    t.words = biased_copy(v);
    const uint32_t o = (g + total_pools_ - 1) % total_pools_;
    BitArray other(n_);
    if (o == g) {
      other = biased_copy(v);
    } else {
      Pool& os = slot(o, k);
      std::unique_lock<std::mutex> lock(os.mutex(), std::try_to_lock);
      other = lock.owns_lock() ? biased_copy(os.elements()) : biased_copy(v);
    }
    t.words.view().crossover(other.view());
  }

  void make_hint(Target& t, GlobalVars<C, E>* vars) {
    if (vars != nullptr && vars->hint_counter.load() > 0) {
      std::lock_guard<std::mutex> lock(vars->hint_mutex);
      if (vars->hint_counter.load() > 0 && vars->has_hint) {
        std::copy_n(vars->hint_words.begin(), std::min<size_t>(vars->hint_words.size(), words()), t.words.data());
        vars->hint_counter.fetch_sub(1);
        return;
      }
    }
    t.words.view().random();
  }

  // Repairs a biased copy along the sorted terms: at most five terms made
  // true, walking the list in order or picking up to 100 refs with a bias
  // to the most negative keys.
  void make_term_guided(Target& t, const std::vector<Element>& v) {
    t.words = biased_copy(v);
    const std::vector<TermRef>& refs = terms_.refs();
    if (refs.empty()) return;
    BitArrayView view = t.words.view();
    std::vector<int8_t> fixed(n_, -1);
    uint32_t successes = 0;
    const auto attempt = [&](const TermRef& ref) {
      if (terms_.is_unsatisfied(ref, view) && terms_.try_apply(ref, view, fixed)) ++successes;
    };
    if ((random_u32() & 1) == 0) {
      for (size_t i = 0; i < refs.size() && successes < 5; ++i) attempt(refs[i]);
    } else {
      for (int pick = 0; pick < 100 && successes < 5; ++pick) attempt(refs[biased_index(refs.size())]);
    }
  }

  // Each variable set with the frequency it had in the pool's samples of
  // this phase.
  void make_freq_sample(Target& t, uint32_t g) {
    const uint32_t s = sample_count_[g];
    BitArrayView view = t.words.view();
    if (s == 0) {
      view.random();
      return;
    }
    const std::vector<uint32_t>& f = frequencies_[g];
    for (uint32_t i = 0; i < n_; ++i) {
      const uint64_t bound = uint64_t{f[i]} * 0xFFFFFFFFull / s;
      if (random_u32() < bound) view.set(i, true);
    }
  }

  Pool top_;
  const uint32_t n_;
  const uint32_t total_pools_;
  std::vector<Pool> slots_;
  // Per pool; only the host thread of the pool's device touches them.
  std::vector<uint32_t> stagnation_;
  std::vector<uint32_t> pool_phase_;
  std::vector<std::vector<uint32_t>> frequencies_;
  std::vector<uint32_t> sample_count_;
  const SortedTermList<C> terms_;
};

}  // namespace vexo::kiln
