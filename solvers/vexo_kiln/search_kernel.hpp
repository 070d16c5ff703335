// The Kiln search kernel's body, written once over the device layer (CudaBlock
// on a GPU, EmuThread in the emulation). A block works on one target at a
// time: it copies pool j's next target out of the ring and only then claims
// it with a compare-and-swap on the pool's consumed count, so no slot is
// taken twice and none is read after the host may have reused it. From the
// target it runs a greedy descent and then a tabu walk. The block keeps
// every variable's flip gain in its deltas buffer and, per term of degree 3
// or more, a count of true literals: computed once per target, then updated
// on each flip for the variables that share a term with the flipped one, so
// a flip costs the flipped variable's term occurrences, not the model. Every
// move is the block-wide minimum of the neighbours' energies, found by a
// block reduction (ties broken by variable index in mode pos_min, by
// distance from a start that moves on every step in mode cyclic_min). A kept
// gain wraps modulo 2^bits when it needs one bit more than E, so no choice
// reads its sign: energy + gain (wrapping) is the neighbour's exact energy,
// and at one energy those order the moves as the exact gains do. Each
// claimed target gets exactly one result: record and words, a fence, then
// the stamp. No block waits for another, so blocks need not be resident
// together.
#pragma once

#include <cstdint>
#include <cstring>

#include "solvers/vexo_kiln/block_work_space.hpp"
#include "solvers/vexo_kiln/device_vars.hpp"
#include "vexo/device/hd.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo::kiln {

// What a block needs of its platform beyond the device layer: a clock in
// nanoseconds that every block of the device shares, a pause for a block
// that finds no target, and inspect_gains, which hands the kept state to
// tests in the emulation and does nothing on a device. Specialised per
// device-layer type.
template <class Dev>
struct KernelPlatform;

// The control block's words beside the terminate flag (word 6): the kernel's
// start time (u64 at byte 0, set by the first block to run) and a word set
// when a claimed target was not the one its sequence number promised.
inline constexpr uint32_t kControlRingFaultWord = 4;

// Energies are summed as unsigned values of the same width, which wrap
// instead of overflowing; the model guarantees the true sums fit E.
template <class E>
struct KernelUnsigned;
template <>
struct KernelUnsigned<int16_t> { using type = uint16_t; };
template <>
struct KernelUnsigned<int32_t> { using type = uint32_t; };
template <>
struct KernelUnsigned<int64_t> { using type = uint64_t; };
template <>
struct KernelUnsigned<__int128> { using type = unsigned __int128; };

template <class E>
VEXO_HD inline E kernel_add(E a, E b) {
  using U = typename KernelUnsigned<E>::type;
  return static_cast<E>(static_cast<U>(a) + static_cast<U>(b));
}
template <class E>
VEXO_HD inline E kernel_neg(E a) {
  using U = typename KernelUnsigned<E>::type;
  return static_cast<E>(U(0) - static_cast<U>(a));
}

VEXO_HD inline uint32_t kernel_popcount(uint64_t x) {
  uint32_t c = 0;
  for (; x != 0; x &= x - 1) ++c;
  return c;
}

VEXO_HD inline uint32_t xorshift32(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

VEXO_HD inline bool bit_of(const uint64_t* x, uint32_t v) { return (x[v >> 6] >> (v & 63)) & 1; }

VEXO_HD inline bool literal_true(const uint64_t* x, uint32_t lit) {
  return bit_of(x, lit & 0x7FFFFFFFu) != ((lit & 0x80000000u) != 0);
}

// The change of the energy of the model's terms of degree 1 and 2 when v
// goes from 0 to 1, with every other variable j at x_j when j < limit and at
// 0 otherwise (limit = n: the flip derivative; limit = v: v's share of that
// energy built up in index order from the all-zero assignment). Model reads
// are tallied for the emulation, one per degree-2 entry.
template <class Dev, class C, class E>
VEXO_HD E pair_derivative(Dev& dev, const DeviceDeltaModel<C, E>& m, const uint64_t* x, uint32_t v, uint32_t limit) {
  E d = static_cast<E>(m.coeff1[v]);
  const uint32_t end = m.term2_offset[v + 1];
  dev.count_reads(end - m.term2_offset[v]);
  VEXO_NO_UNROLL
  for (uint32_t i = m.term2_offset[v]; i < end; ++i) {
    const uint32_t lit = m.term2_other[i];
    const uint32_t j = lit & 0x7FFFFFFFu;
    const bool one = j < limit && bit_of(x, j);
    if (one != ((lit & 0x80000000u) != 0)) d = kernel_add(d, static_cast<E>(m.term2_coeff[i]));
  }
  return d;
}

// What a block's threads share between barriers; written by thread 0.
template <class E>
struct BlockShared {
  E energy;
  E best;
  uint64_t start_ns;
  uint64_t sequence;  // the result number of the block's current target
  uint32_t pool;
  uint32_t claimed;
  uint32_t stop;
  uint32_t done;
  uint32_t copy_best;
  uint32_t rotation;
  uint32_t flipped;  // the variable flipped in this step, or none
  uint32_t walked;   // tabu steps taken from the current target
  uint32_t descent;  // 1 while the search from the current target descends
  uint64_t flips;    // flips made from the current target
};

struct BlockSharedTag {};
struct MoveReduceTag {};
struct EnergyReduceTag {};

template <class E>
VEXO_HD inline E kernel_max() {
  using U = typename KernelUnsigned<E>::type;
  return static_cast<E>(static_cast<U>(~U(0)) >> 1);
}

// A thread's offer to the block's move choice: its best allowed flip as the
// energy it leads to and a tie key (the variable in mode pos_min, its
// distance after the rotation in mode cyclic_min), ordered as a pair. No
// allowed flip is the largest energy with key kNone, so every real flip
// comes before it. The energy is kept as 32-bit words, so the offer is
// exactly as wide as its content (a 128-bit energy and its key: five words
// on the shuffles).
template <class E>
struct MoveCandidate {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t energy_words[sizeof(E) / 4];
  uint32_t key;

  VEXO_HD static MoveCandidate make(E energy, uint32_t key) {
    MoveCandidate c;
    std::memcpy(c.energy_words, &energy, sizeof(E));
    c.key = key;
    return c;
  }
  VEXO_HD static MoveCandidate none() { return make(kernel_max<E>(), kNone); }
  VEXO_HD E energy() const {
    E e;
    std::memcpy(&e, energy_words, sizeof(E));
    return e;
  }
  VEXO_HD bool before(const MoveCandidate& o) const {
    const E a = energy();
    const E b = o.energy();
    return a < b || (a == b && key < o.key);
  }
};

// The block reduction's step: the offer that comes first. A strict total
// order, so any grouping of the threads' offers gives the same choice.
template <class E>
struct FirstMove {
  VEXO_HD MoveCandidate<E> operator()(const MoveCandidate<E>& a, const MoveCandidate<E>& b) const {
    return b.before(a) ? b : a;
  }
};

template <class E>
struct EnergySum {
  VEXO_HD E operator()(E a, E b) const { return kernel_add(a, b); }
};

// Adds v to *p atomically, wrapping. A 128-bit value goes as two 64-bit
// additions, the low word's carry joining the high one: once every thread's
// additions are done the sum is exact, which is all the block reads after
// its barrier.
template <class Dev, class E>
VEXO_HD void kernel_atomic_add(E* p, E v) {
  using U = typename KernelUnsigned<E>::type;
  if constexpr (sizeof(E) <= sizeof(uint64_t)) {
    Dev::atomic_add(reinterpret_cast<U*>(p), static_cast<U>(v));
  } else {
    uint64_t* limbs = reinterpret_cast<uint64_t*>(p);
    const U u = static_cast<U>(v);
    const uint64_t low = static_cast<uint64_t>(u);
    const uint64_t high = static_cast<uint64_t>(u >> 64);
    const uint64_t old = Dev::atomic_add(limbs, low);
    const uint64_t carry = old + low < old ? 1u : 0u;
    if (high + carry != 0) Dev::atomic_add(limbs + 1, high + carry);
  }
}

// A block's kept state between two steps of its search, for inspection: the
// current words, energy and every variable's flip gain.
template <class C, class E>
struct KeptGains {
  const uint64_t* words;
  const E* gains;
  E energy;
  uint32_t var_count;
};

template <class Dev, class C, class E>
class SearchBlock {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  VEXO_HD SearchBlock(Dev& d, const DeviceVars& v, const BlockWorkSpace<C, E>& ws)
      : d_(d), v_(v), ws_(ws), sh_(d.template static_shared<BlockSharedTag, BlockShared<E>, 1>()) {}

  VEXO_HD void run() {
    if (thread() == 0) sh_->start_ns = kernel_start();
    for (uint32_t round = 0;; ++round) {
      if (thread() == 0) {
        sh_->stop = should_stop() ? 1u : 0u;
        sh_->claimed = sh_->stop ? 0u : (claim(round) ? 1u : 0u);
        if (!sh_->claimed && !sh_->stop) KernelPlatform<Dev>::idle(d_);
      }
      d_.sync_block();
      const bool claimed = sh_->claimed != 0;
      const bool stop = sh_->stop != 0;
      if (claimed) {
        const uint64_t flips = search();
        report(flips);
      }
      d_.sync_block();
      if (!claimed && stop) return;
    }
  }

 private:
  VEXO_HD uint32_t* control() const { return ws_.control; }

  // The time the kernel began: the first block to ask sets it.
  VEXO_HD uint64_t kernel_start() {
    uint64_t* start = reinterpret_cast<uint64_t*>(control());
    const uint64_t seen = Dev::load_acquire(start);
    if (seen != 0) return seen;
    const uint64_t now = KernelPlatform<Dev>::now_ns(d_);
    const uint64_t found = Dev::atomic_cas(start, uint64_t{0}, now);
    return found == 0 ? now : found;
  }

  VEXO_HD double seconds() const {
    return static_cast<double>(KernelPlatform<Dev>::now_ns(d_) - sh_->start_ns) * 1e-9;
  }

  // The terminate flag, or the time limit (0: none).
  VEXO_HD bool should_stop() const {
    if (Dev::load_acquire(control() + BlockWorkSpace<C, E>::kTerminateWord) == 1u) return true;
    return v_.time_limit > 0.0f && seconds() >= static_cast<double>(v_.time_limit);
  }

  // Thread 0: copies the next target of some pool into the block's buffers
  // and claims it. The copy comes first: while the consumed count still
  // reads c, the host cannot have reused target c+1's slot (it sends a new
  // target only for a result, and results come only from claimed targets),
  // so a successful compare-and-swap proves the copy whole.
  VEXO_HD bool claim(uint32_t round) {
    const HostToDeviceQueue& q = ws_.targets;
    const uint32_t pools = v_.solpool_per_device;
    const uint32_t s = v_.slots_per_pool;
    for (uint32_t k = 0; k < pools; ++k) {
      const uint32_t j = (block() + round + k) % pools;
      const uint64_t produced = Dev::load_acquire(q.produced + j);
      const uint64_t c = Dev::load_acquire(q.consumed + j);
      if (c >= produced) continue;
      const uint64_t slot = uint64_t{j} * s + c % s;
      // The record goes word by word into the block's own target entry,
      // which only this thread writes; a failed claim leaves it to the next.
      const uint64_t* src = reinterpret_cast<const uint64_t*>(q.targets + slot);
      uint64_t* record = reinterpret_cast<uint64_t*>(q.block_targets + block());
      for (uint32_t i = 0; i < sizeof(HostToDeviceAttr) / 8; ++i) record[i] = Dev::load_relaxed(src + i);
      uint64_t* to = q.block_target_words + uint64_t{block()} * words();
      for (uint32_t i = 0; i < words(); ++i) to[i] = Dev::load_relaxed(q.target_words + slot * words() + i);
      if (Dev::atomic_cas(q.consumed + j, c, c + 1) != c) continue;
      if (q.block_targets[block()].id != c + 1) Dev::store_relaxed(control() + kControlRingFaultWord, 1u);
      sh_->pool = j;
      return true;
    }
    return false;
  }

  VEXO_HD uint64_t* current() const { return ws_.bits_a.words + uint64_t{block()} * words(); }
  VEXO_HD uint64_t* best_words() const { return ws_.bits_b.words + uint64_t{block()} * words(); }
  // Every variable's flip gain at the current words.
  VEXO_HD E* gains() const { return ws_.deltas + uint64_t{block()} * n(); }
  // Per term of degree 3 or more, how many of its literals are true.
  VEXO_HD uint16_t* term_counters() const { return ws_.term_counters + uint64_t{block()} * ws_.model.hi_term_count; }
  VEXO_HD uint8_t* tabu_flags() const { return ws_.tabu.flags + uint64_t{block()} * n(); }
  VEXO_HD uint32_t* tabu_ring() const { return ws_.tabu.ring + uint64_t{block()} * BlockTabuArray::kTenure; }

  // Mask of the valid bits of word i: bits at and above n stay clear.
  VEXO_HD uint64_t word_mask(uint32_t i) const {
    const uint32_t rest = n() - i * 64;
    return rest >= 64 ? ~uint64_t{0} : (uint64_t{1} << rest) - 1;
  }

  // Per term of degree 3 or more, how many of its literals x makes true.
  // Each thread writes only its own terms.
  VEXO_HD void start_counters(const uint64_t* x) {
    const DeviceDeltaModel<C, E>& m = ws_.model;
    uint16_t* counters = term_counters();
    for (uint32_t t = 0; t < m.hi_table_count; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t base = m.hi_term_base[t];
      const uint32_t count = (t + 1 < m.hi_table_count ? m.hi_term_base[t + 1] : m.hi_term_count) - base;
      const uint32_t* lits = m.hi_literals + m.hi_literal_offset[t];
      for (uint32_t k = thread(); k < count; k += threads()) {
        const uint32_t* term = lits + uint64_t{degree} * k;
        uint32_t on = 0;
        VEXO_NO_UNROLL
        for (uint32_t p = 0; p < degree; ++p) on += literal_true(x, term[p]) ? 1u : 0u;
        d_.count_reads(degree);
        counters[base + k] = static_cast<uint16_t>(on);
      }
    }
  }

  // Every variable's flip gain at x, from the model's terms of degree 1 and
  // 2 and, for higher terms, from their counters (complete before this
  // starts): a term moves v's flip derivative by its coefficient when all
  // its other literals are true, up for a plain v and down for a negated
  // one. Each thread writes only its own variables.
  VEXO_HD void start_gains(const uint64_t* x) {
    const DeviceDeltaModel<C, E>& m = ws_.model;
    const uint16_t* counters = term_counters();
    E* g = gains();
    for (uint32_t v = thread(); v < n(); v += threads()) {
      const bool one = bit_of(x, v);
      E d = pair_derivative(d_, m, x, v, n());
      for (uint32_t t = 0; t < m.hi_table_count; ++t) {
        const uint32_t* offset = m.hi_offset[t];
        const uint32_t negated_from = offset[2 * v + 1];
        const uint32_t end = offset[2 * v + 2];
        VEXO_NO_UNROLL
        for (uint32_t i = offset[2 * v]; i < end; ++i) {
          const bool negated = i >= negated_from;
          const uint32_t k = m.hi_term[t][i];
          d_.count_reads(1);
          if (counters[m.hi_term_base[t] + k] - ((one != negated) ? 1u : 0u) != t + 2) continue;
          const E c = static_cast<E>(m.hi_coeffs[m.hi_coeff_offset[t] + k]);
          d = kernel_add(d, negated ? kernel_neg(c) : c);
        }
      }
      g[v] = one ? kernel_neg(d) : d;
    }
  }

  // Energy of x with the term counters complete: the all-zero energy, plus
  // each set variable's share of the terms of degree 1 and 2 with the lower
  // ones already set, plus each higher term's coefficient when it is true
  // and minus it when it is true at all zeros (that share is in the all-zero
  // energy). Summed over the block.
  VEXO_HD E energy_of(const uint64_t* x) {
    const DeviceDeltaModel<C, E>& m = ws_.model;
    E part = E(0);
    for (uint32_t v = thread(); v < n(); v += threads()) {
      if (bit_of(x, v)) part = kernel_add(part, pair_derivative(d_, m, x, v, v));
    }
    const uint16_t* counters = term_counters();
    for (uint32_t t = 0; t < m.hi_table_count; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t base = m.hi_term_base[t];
      const uint32_t count = (t + 1 < m.hi_table_count ? m.hi_term_base[t + 1] : m.hi_term_count) - base;
      for (uint32_t k = thread(); k < count; k += threads()) {
        const E c = static_cast<E>(m.hi_coeffs[m.hi_coeff_offset[t] + k]);
        if (counters[base + k] == degree) part = kernel_add(part, c);
        if (m.hi_negated_count[t][k] == degree) part = kernel_add(part, kernel_neg(c));
        d_.count_reads(1);
      }
    }
    return kernel_add(m.energy_all_zero, d_.template reduce<EnergyReduceTag>(part, EnergySum<E>{}));
  }

  // After v's flip (its bit already toggled, its own gain already negated):
  // the change of every other gain that shares a term with v, the block's
  // threads taking v's entries in turn. A degree-2 entry's coefficient is
  // signed for v's literal and flips sign again when the other literal is
  // true. A term of degree d >= 3 moves its counter; it changes gains only
  // when it was or becomes one literal short of all true: then every other
  // variable's gain (all others true) or that of its one false literal.
  VEXO_HD void update_gains(uint32_t v) {
    const DeviceDeltaModel<C, E>& m = ws_.model;
    const uint64_t* x = current();
    E* g = gains();
    const bool was_one = !bit_of(x, v);
    const uint32_t end2 = m.term2_offset[v + 1];
    for (uint32_t i = m.term2_offset[v] + thread(); i < end2; i += threads()) {
      const uint32_t other = m.term2_other[i];
      const uint32_t u = other & 0x7FFFFFFFu;
      const bool u_true = bit_of(x, u) != ((other & 0x80000000u) != 0);
      const E c = static_cast<E>(m.term2_coeff[i]);
      kernel_atomic_add<Dev>(g + u, was_one != u_true ? kernel_neg(c) : c);
      d_.count_reads(1);
    }
    uint16_t* counters = term_counters();
    for (uint32_t t = 0; t < m.hi_table_count; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t* offset = m.hi_offset[t];
      const uint32_t negated_from = offset[2 * v + 1];
      const uint32_t end = offset[2 * v + 2];
      for (uint32_t i = offset[2 * v] + thread(); i < end; i += threads()) {
        // b: v's literal in the term becomes true.
        const bool b = (i >= negated_from) == was_one;
        const uint32_t k = m.hi_term[t][i];
        uint16_t& counter = counters[m.hi_term_base[t] + k];
        const uint32_t old = counter;
        counter = static_cast<uint16_t>(b ? old + 1 : old - 1);
        d_.count_reads(1);
        if (old + (b ? 1u : 0u) + 1 < degree) continue;
        const uint32_t* term = m.hi_literals + m.hi_literal_offset[t] + uint64_t{degree} * k;
        const uint32_t own = m.hi_position[t][i];
        // All others true: each other gain moves by -c when v's literal
        // becomes true, +c when it becomes false; one false other literal:
        // that variable's gain moves the opposite way.
        const bool all_others = old + (b ? 1u : 0u) == degree;
        const E c = static_cast<E>(m.hi_coeffs[m.hi_coeff_offset[t] + k]);
        const E change = b == all_others ? kernel_neg(c) : c;
        VEXO_NO_UNROLL
        for (uint32_t p = 0; p < degree; ++p) {
          if (p == own) continue;
          const uint32_t lit = term[p];
          const uint32_t u = lit & 0x7FFFFFFFu;
          d_.count_reads(1);
          if (all_others) {
            kernel_atomic_add<Dev>(g + u, change);
          } else if (bit_of(x, u) == ((lit & 0x80000000u) != 0)) {
            kernel_atomic_add<Dev>(g + u, change);
            break;
          }
        }
      }
    }
  }

  // The block's best allowed move: in descent only flips to a lower energy,
  // in the walk any flip not tabu, or a tabu one that beats the best. Each
  // thread looks at its share of the kept gains; the block reduction picks
  // one. Returns the variable (kNone: no allowed move) and sets *next to the
  // energy the flip leads to.
  VEXO_HD uint32_t choose(bool descent, uint32_t mode, E* next) {
    const E energy = sh_->energy;
    const E best = sh_->best;
    // Tie keys of mode cyclic_min: the distance after the rotation.
    const uint32_t rotation = mode == 0 ? 0u : sh_->rotation;
    const E* g = gains();
    const uint8_t* tabu = tabu_flags();
    MoveCandidate<E> mine = MoveCandidate<E>::none();
    for (uint32_t v = thread(); v < n(); v += threads()) {
      const E ev = kernel_add(energy, g[v]);
      const bool allowed = descent ? ev < energy : (tabu[v] == 0 || ev < best);
      const MoveCandidate<E> c = MoveCandidate<E>::make(ev, v >= rotation ? v - rotation : v + (n() - rotation));
      if (allowed && c.before(mine)) mine = c;
    }
    const MoveCandidate<E> first = d_.template reduce<MoveReduceTag>(mine, FirstMove<E>{});
    if (first.key == kNone) return kNone;
    *next = first.energy();
    const uint32_t back = n() - rotation;
    return first.key >= back ? first.key - back : first.key + rotation;
  }

  VEXO_HD uint32_t walk_length() const { return n() < 64 ? 64 : n(); }

  // Thread 0: the tabu ring remembers the last kTenure flips.
  VEXO_HD void make_tabu(uint32_t v, uint32_t step) {
    uint32_t* ring = tabu_ring();
    uint32_t& slot = ring[step % BlockTabuArray::kTenure];
    if (slot != kNone && slot < n()) tabu_flags()[slot] = 0;
    slot = v;
    tabu_flags()[v] = 1;
  }

  // Thread 0, between barriers: the kept state to the platform's inspection.
  VEXO_HD void inspect() const {
    KernelPlatform<Dev>::inspect_gains(d_, KeptGains<C, E>{current(), gains(), sh_->energy, n()});
  }

  // Searches from the claimed target; leaves the best words in bits B and
  // returns the flips made. Each step: every thread offers its best flip
  // from the kept gains, thread 0 takes the block's choice and flips it,
  // then the threads bring the gains the flip changed up to date.
  VEXO_HD uint64_t search() {
    const HostToDeviceAttr& target = ws_.targets.block_targets[block()];
    const uint32_t mode = target.mode == 0 ? 0u : 1u;
    const uint64_t* tw = ws_.targets.block_target_words + uint64_t{block()} * words();
    uint64_t* x = current();
    uint64_t* best = best_words();
    for (uint32_t i = thread(); i < words(); i += threads()) {
      x[i] = tw[i] & word_mask(i);
      best[i] = x[i];
    }
    for (uint32_t v = thread(); v < n(); v += threads()) tabu_flags()[v] = 0;
    if (thread() == 0) {
      for (uint32_t k = 0; k < BlockTabuArray::kTenure; ++k) tabu_ring()[k] = kNone;
      uint32_t& state = ws_.random.states[uint64_t{block()} * threads() + thread()];
      sh_->rotation = n() > 0 ? xorshift32(state) % n() : 0;
      sh_->done = 0;
      sh_->copy_best = 0;
    }
    d_.sync_block();
    start_counters(x);
    d_.sync_block();
    start_gains(x);
    const E e0 = energy_of(x);
    if (thread() == 0) {
      sh_->energy = e0;
      sh_->best = e0;
    }
    d_.sync_block();
    if (thread() == 0) inspect();

    // Thread 0 alone keeps the phase and the counts; they live in shared
    // memory so that no thread holds them through the step's reductions.
    if (thread() == 0) {
      sh_->flips = 0;
      sh_->walked = 0;
      sh_->descent = 1;
    }
    d_.sync_block();
    for (;;) {
      E next = E(0);
      const bool descent = sh_->descent != 0;
      const uint32_t chosen = choose(descent, mode, &next);
      if (thread() == 0) {
        sh_->copy_best = 0;
        sh_->flipped = kNone;
        if (should_stop()) {
          sh_->done = 1;
        } else if (chosen == kNone) {
          if (descent) {
            sh_->descent = 0;
          } else {
            sh_->done = 1;
          }
        } else {
          const uint32_t v = chosen;
          current()[v >> 6] ^= uint64_t{1} << (v & 63);
          // The way back costs what the flip gained, modulo 2^bits.
          gains()[v] = kernel_add(sh_->energy, kernel_neg(next));
          sh_->energy = next;
          sh_->flipped = v;
          ++sh_->flips;
          if (!descent) {
            make_tabu(v, sh_->walked);
            if (++sh_->walked >= walk_length()) sh_->done = 1;
          }
          if (sh_->energy < sh_->best) {
            sh_->best = sh_->energy;
            sh_->copy_best = 1;
          }
        }
        if (n() > 0) sh_->rotation = sh_->rotation + 1 == n() ? 0u : sh_->rotation + 1;
      }
      d_.sync_block();
      const uint32_t flipped = sh_->flipped;
      if (flipped != kNone) update_gains(flipped);
      if (sh_->copy_best) {
        for (uint32_t i = thread(); i < words(); i += threads()) best_words()[i] = current()[i];
      }
      const bool done = sh_->done != 0;
      d_.sync_block();
      if (thread() == 0 && flipped != kNone) inspect();
      if (done) break;
    }
    return sh_->flips;
  }

  // One result for the claimed target: the best words and their energy (kept
  // exact flip by flip), record and words into slot (r-1) mod ST, a fence,
  // then stamp r.
  VEXO_HD void report(uint64_t flips) {
    const uint64_t* best = best_words();
    if (thread() == 0) sh_->sequence = Dev::atomic_add(ws_.results.count, uint64_t{1}) + 1;
    d_.sync_block();
    const uint64_t r = sh_->sequence;
    const uint64_t slot = (r - 1) % v_.slots_total;
    for (uint32_t i = thread(); i < words(); i += threads()) {
      Dev::store_relaxed(ws_.results.words + slot * words() + i, best[i]);
    }
    d_.sync_block();
    if (thread() != 0) return;
    const HostToDeviceAttr& target = ws_.targets.block_targets[block()];
    DeviceToHostAttr<E> rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.id = r;
    rec.energy = sh_->best;
    rec.time = seconds();
    rec.aux = flips;
    uint32_t ones = 0;
    for (uint32_t i = 0; i < words(); ++i) ones += kernel_popcount(best[i]);
    rec.popcount = ones;
    rec.ga_type = target.ga_type;
    rec.mode = target.mode;
    rec.pool = sh_->pool;
    rec.phase = target.phase;
    rec.half = target.half;
    // The host copies the record as 64-bit words; so does the kernel.
    constexpr uint32_t kWords = sizeof(rec) / sizeof(uint64_t);
    static_assert(sizeof(rec) % sizeof(uint64_t) == 0);
    uint64_t raw[kWords];
    std::memcpy(raw, &rec, sizeof(rec));
    uint64_t* dst = reinterpret_cast<uint64_t*>(ws_.results.records + slot);
    for (uint32_t i = 0; i < kWords; ++i) Dev::store_relaxed(dst + i, raw[i]);
    Dev::fence();
    Dev::store_release(ws_.results.stamps + slot, r);
    Dev::atomic_add(ws_.flip_counter, flips);
  }

  // Counts and indices are read where they are used, never kept: on a
  // device each read is a constant or a special register, which costs no
  // register to hold through the search loop.
  VEXO_HD uint32_t n() const { return v_.var_count; }
  VEXO_HD uint32_t words() const { return v_.size64; }
  VEXO_HD uint32_t block() const { return d_.block_index(); }
  VEXO_HD uint32_t thread() const { return d_.thread_index(); }
  VEXO_HD uint32_t threads() const { return d_.block_dim(); }

  Dev& d_;
  const DeviceVars& v_;
  const BlockWorkSpace<C, E>& ws_;
  BlockShared<E>* sh_;
};

// The kernel's body for one thread.
template <class Dev, class C, class E>
VEXO_HD void search_kernel_body(Dev& d, const DeviceVars& vars, const BlockWorkSpace<C, E>& ws) {
  SearchBlock<Dev, C, E> block(d, vars, ws);
  block.run();
}

}  // namespace vexo::kiln
