// The exhaustive search kernel's logic, written once over the device layer
// (CudaBlock on a device, EmuThread in the CPU emulation). Block b searches
// chunk c = chunk_start + b: the prefix positions free_count ... n-1 hold the
// bits of c's Gray code, the top (up to six) free positions are fixed per
// thread to its index's Gray code, and each thread walks the remaining free
// positions in Gray order, the steps of the launch's walk slice only. A
// flip's energy change is computed afresh from the flipped variable's terms
// and the current values of their other literals, in wrapping E arithmetic,
// so every energy equals the CPU search's bit for bit, wherever a slice
// starts. The block keeps the lowest energy (the earliest in a thread's
// slice, the lowest thread on ties) and lowers the device best atomically.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvers/vexo_exhaustive/ex_block_work_space.hpp"
#include "solvers/vexo_exhaustive/exhaustive_search_kernel.hpp"
#include "vexo/device/bit_ops.hpp"
#include "vexo/device/hd.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo::exhaustive_cuda {

// Unsigned twins of the energy and coefficient types: sums wrap modulo
// 2^bits through them (nvcc's standard traits leave __int128 out).
template <class S>
struct UnsignedTwin;
template <>
struct UnsignedTwin<int16_t> {
  using type = uint16_t;
};
template <>
struct UnsignedTwin<int32_t> {
  using type = uint32_t;
};
template <>
struct UnsignedTwin<int64_t> {
  using type = uint64_t;
};
template <>
struct UnsignedTwin<__int128> {
  using type = unsigned __int128;
};

template <class S>
VEXO_HD S wrap_add(S a, S b) {
  using U = typename UnsignedTwin<S>::type;
  return static_cast<S>(static_cast<U>(a) + static_cast<U>(b));
}
template <class S>
VEXO_HD S wrap_sub(S a, S b) {
  using U = typename UnsignedTwin<S>::type;
  return static_cast<S>(static_cast<U>(a) - static_cast<U>(b));
}

// The most threads that split a chunk's free positions.
inline constexpr uint32_t kSplitThreads = 1u << kMaxThreadSplitBits;
static_assert(kMaxLaunchFreeCount == 64 + kMaxThreadSplitBits && kSplitThreads == kBlockSize);

// The position-space assignment of one thread: walk bits (positions 0 ...
// w-1, Gray code of the walk step), thread bits (positions w ... f-1) and
// chunk bits (positions f ... n-1; beyond 32 prefix bits they are zero).
struct ChunkAssignment {
  uint64_t walk = 0;
  uint32_t thread = 0;
  uint32_t chunk = 0;
  uint32_t w = 0;
  uint32_t f = 0;

  VEXO_HD bool at(uint32_t p) const {
    if (p < w) return p < 64 && ((walk >> p) & 1u) != 0;
    if (p < f) return ((thread >> (p - w)) & 1u) != 0;
    const uint32_t i = p - f;
    return i < 32 && ((chunk >> i) & 1u) != 0;
  }
  VEXO_HD void toggle(uint32_t p) {
    if (p < w) {
      if (p < 64) walk ^= uint64_t{1} << p;
    } else if (p < f) {
      thread ^= 1u << (p - w);
    } else if (p - f < 32) {
      chunk ^= 1u << (p - f);
    }
  }
};

// Variable values read through a variable -> position table (global memory
// or the launch's shared memory).
struct PositionValues {
  const uint32_t* position_of;
  ChunkAssignment* state;
  VEXO_HD bool operator()(uint32_t u) const { return state->at(position_of[u]); }
  VEXO_HD void flipped(uint32_t) {}
};

// Variable values kept as one mask in variable space, for n <= 64.
struct MaskValues {
  uint64_t mask = 0;
  VEXO_HD bool operator()(uint32_t u) const { return ((mask >> u) & 1u) != 0; }
  VEXO_HD void flipped(uint32_t v) { mask ^= uint64_t{1} << v; }
};

// The energy change per unit increase of x_v under the current values of
// every other variable: v's linear coefficient, its degree-2 entries whose
// other literal is true, and its higher-degree terms whose other literals
// are all true (negated occurrences count negatively).
template <class C, class E, class Values>
VEXO_HD E rate_of(const DeviceDeltaModel<C, E>& m, uint32_t v, const Values& x) {
  E r = static_cast<E>(m.coeff1[v]);
  for (uint32_t i = m.term2_offset[v]; i < m.term2_offset[v + 1]; ++i) {
    const uint32_t lit = m.term2_other[i];
    if (x(lit & 0x7FFFFFFFu) != ((lit >> 31) != 0)) r = wrap_add(r, static_cast<E>(m.term2_coeff[i]));
  }
  for (uint32_t t = 0; t < m.hi_table_count; ++t) {
    const uint32_t degree = t + 3;
    const uint32_t* offset = m.hi_offset[t];
    const uint32_t* term = m.hi_term[t];
    const uint32_t* lits = m.hi_literals + m.hi_literal_offset[t];
    const C* coeffs = m.hi_coeffs + m.hi_coeff_offset[t];
    for (uint32_t negated = 0; negated < 2; ++negated) {
      for (uint32_t i = offset[2 * v + negated]; i < offset[2 * v + negated + 1]; ++i) {
        const uint32_t k = term[i];
        const uint32_t* tl = lits + size_t{degree} * k;
        bool all_true = true;
        for (uint32_t j = 0; j < degree && all_true; ++j) {
          const uint32_t u = tl[j] & 0x7FFFFFFFu;
          if (u != v && x(u) == ((tl[j] >> 31) != 0)) all_true = false;
        }
        if (all_true) r = negated ? wrap_sub(r, static_cast<E>(coeffs[k])) : wrap_add(r, static_cast<E>(coeffs[k]));
      }
    }
  }
  return r;
}

// One thread's search: flips its way from the all-zero assignment to its
// start (the chunk's prefix bits, its own split bits and the walk bits of
// the slice's first step, the Gray code of that step: `start` holds them
// all), then walks on in Gray order up to the slice's last step (at most
// the walk's last, 2^w - 1). Returns its best energy; the walk bits of the
// best assignment go to best_walk.
template <class C, class E, class Values>
VEXO_HD E thread_walk(const DeviceDeltaModel<C, E>& m, const uint32_t* order, ChunkAssignment& state, Values& values,
                      uint32_t n, const ChunkAssignment& start, uint64_t first, uint64_t last,
                      uint64_t& best_walk) {
  E energy = m.energy_all_zero;
  const auto flip = [&](uint32_t p) {
    const uint32_t v = order[p];
    const E r = rate_of(m, v, values);
    energy = values(v) ? wrap_sub(energy, r) : wrap_add(energy, r);
    state.toggle(p);
    values.flipped(v);
  };
  for (uint32_t p = 0; p < n; ++p) {
    if (start.at(p)) flip(p);
  }
  E best = energy;
  best_walk = state.walk;
  // The driver keeps w at most 64. Steps up to 2^w - 1 flip positions
  // below w only.
  const uint64_t end = last_walk_step(state.w);
  if (end < last) last = end;
  for (uint64_t s = first; s < last;) {
    ++s;
    flip(device::count_trailing_zeros(s));
    if (energy < best) {
      best = energy;
      best_walk = state.walk;
    }
  }
  return best;
}

// Lowers the device best to `value`: a native atomic minimum up to 64 bits,
// otherwise under the lock word (0 free, 1 held).
template <class Block, class E>
VEXO_HD void lower_device_best(Block& blk, E* cell, uint32_t* lock, E value) {
  if constexpr (sizeof(E) <= 8) {
    blk.atomic_min(cell, value);
  } else {
    while (blk.atomic_cas(lock, 0u, 1u) != 0u) {
    }
    if (value < *cell) *cell = value;
    blk.store_release(lock, 0u);
  }
}

struct BlockBestEnergyTag;
struct BlockBestWalkTag;

// The kernel's body for one thread; arguments as the launch passes them,
// the walk slice in the work space's first reserved word (null: the whole
// walk).
// Variant 0 reads variable positions from the block's global table, variant
// 1 from the launch's dynamic shared memory when it holds the table (else
// the global one), variant 2 keeps the values as a mask (n <= 64; else as
// variant 0); variant 3 runs variant b mod 3 in block b.
template <class Block, class C, class E>
VEXO_HD void exhaustive_search_body(Block& blk, ExDeviceVars vars, ExBlockWorkSpace<C, E> ws, const uint32_t* order,
                                    uint32_t n, uint32_t free_count, uint32_t /*aux*/, uint32_t chunk_start,
                                    uint32_t variant, uint64_t* block_values) {
  const uint32_t b = blk.block_index();
  const uint32_t t = blk.thread_index();
  const uint64_t start_clock = blk.clock();
  const uint32_t kind = variant < 3 ? variant : b % 3;
  const uint32_t f = free_count < n ? free_count : n;
  const uint32_t split = thread_split_bits(f, blk.block_dim());
  const uint32_t active = 1u << split;

  // The block's variable -> position table, in its own slot of
  // block_var_words, and for variant 1 also in shared memory when it fits.
  uint32_t* global_positions = ws.block_var_words + size_t{b} * n;
  uint32_t* shared_positions = nullptr;
  if (kind == 1 && blk.dynamic_shared_bytes() >= size_t{n} * sizeof(uint32_t)) {
    shared_positions = static_cast<uint32_t*>(blk.dynamic_shared());
  }
  for (uint32_t p = t; p < n; p += blk.block_dim()) {
    global_positions[order[p]] = p;
    if (shared_positions != nullptr) shared_positions[order[p]] = p;
  }
  blk.sync_block();

  const uint32_t c = chunk_start + b;
  E* best_energies = blk.template static_shared<BlockBestEnergyTag, E, kSplitThreads>();
  uint64_t* best_walks = blk.template static_shared<BlockBestWalkTag, uint64_t, kSplitThreads>();
  if (t < active) {
    WalkSlice slice{0, ~uint64_t{0}};
    if (ws.reserved_a != nullptr) slice = *static_cast<const WalkSlice*>(ws.reserved_a);
    ChunkAssignment state;
    state.w = f - split;
    state.f = f;
    ChunkAssignment start = state;
    start.walk = slice.first ^ (slice.first >> 1);
    start.thread = t ^ (t >> 1);
    start.chunk = c ^ (c >> 1);
    uint64_t best_walk = 0;
    E best;
    if (kind == 2 && n <= 64) {
      MaskValues values;
      best = thread_walk(ws.model, order, state, values, n, start, slice.first, slice.last, best_walk);
    } else {
      PositionValues values{shared_positions != nullptr ? shared_positions : global_positions, &state};
      best = thread_walk(ws.model, order, state, values, n, start, slice.first, slice.last, best_walk);
    }
    best_energies[t] = best;
    best_walks[t] = best_walk;
  }
  blk.sync_block();
  if (t != 0) return;

  uint32_t winner = 0;
  for (uint32_t i = 1; i < active; ++i) {
    if (best_energies[i] < best_energies[winner]) winner = i;
  }
  const E best = best_energies[winner];
  ws.block_best_energy[b] = best;

  ChunkAssignment state;
  state.w = f - split;
  state.f = f;
  state.walk = best_walks[winner];
  state.thread = winner ^ (winner >> 1);
  state.chunk = c ^ (c >> 1);
  uint64_t* words = ws.block_best_bits + size_t{b} * vars.words;
  for (uint32_t i = 0; i < vars.words; ++i) words[i] = 0;
  for (uint32_t p = 0; p < n; ++p) {
    const uint32_t v = order[p];
    if (state.at(p) && v / 64 < vars.words) words[v / 64] |= uint64_t{1} << (v % 64);
  }

  lower_device_best(blk, ws.best_energy, ws.scratch_a, best);
  if (block_values != nullptr) {
    const uint64_t end_clock = blk.clock();
    block_values[b] = end_clock >= start_clock ? end_clock - start_clock : 0;
  }
}

}  // namespace vexo::exhaustive_cuda
