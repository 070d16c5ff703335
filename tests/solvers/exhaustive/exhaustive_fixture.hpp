// Test support for the exhaustive search: an independent evaluator that
// scores an assignment (bit v of a u64 = variable v) from bit masks of each
// term in wrapping 128-bit arithmetic, the sorted list of all assignments
// with their energies, random models whose energies reach the limits of a
// variant's energy type, and a search state over a model's tables with the
// flip the solver would choose for it (or one forced by the test, or for
// the whole run by VEXO_TEST_FLIP_ROWS = general, dense or compressed).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model_fixture.hpp"
#include "solvers/exhaustive_cpu_impl/search_algorithm.hpp"
#include "vexo/var_order.hpp"

namespace vexo::testing_support {

using FixedVariants = ::testing::Types<C16E32, C32E32, C32E64, C64E64, C64E128, C128E128>;

using U128 = unsigned __int128;

// Exact energies modulo 2^128: exact for every model whose energies fit.
struct MaskModel {
  struct Term {
    uint64_t plain = 0;
    uint64_t negated = 0;
    U128 coeff = 0;
  };
  uint32_t n = 0;
  U128 constant = 0;
  std::vector<Term> terms;

  explicit MaskModel(const RawModel& m) : n(m.n), constant(static_cast<U128>(from_big<__int128>(m.constant))) {
    for (const auto& table : m.tables) {
      for (const auto& t : table) {
        Term mt;
        for (uint32_t lit : t.lits) {
          const uint64_t bit = uint64_t{1} << (lit & kVarMask);
          ((lit & kNegatedBit) ? mt.negated : mt.plain) |= bit;
        }
        mt.coeff = static_cast<U128>(from_big<__int128>(t.coeff));
        terms.push_back(mt);
      }
    }
  }

  U128 energy(uint64_t a) const {
    U128 e = constant;
    for (const Term& t : terms) {
      if ((a & t.plain) == t.plain && (a & t.negated) == 0) e += t.coeff;
    }
    return e;
  }

  template <class E>
  E energy_as(uint64_t a) const {
    return static_cast<E>(static_cast<__int128>(energy(a)));
  }

  // Every assignment with its energy in E, ascending by (energy, word).
  template <class E>
  std::vector<std::pair<E, uint64_t>> sorted_all() const {
    std::vector<std::pair<E, uint64_t>> all;
    all.reserve(size_t{1} << n);
    for (uint64_t a = 0; a < (uint64_t{1} << n); ++a) all.emplace_back(energy_as<E>(a), a);
    std::sort(all.begin(), all.end());
    return all;
  }
};

inline uint64_t word0(const std::vector<uint64_t>& words) { return words.empty() ? 0 : words[0]; }

// Random model whose coefficients are as large as C allows while its
// energy range bound fits E, shifted so that the bound's top is E's maximum
// (to_max) or its bottom E's minimum. Each term's sign follows its value at
// a random planted assignment (positive where the term is 1 for to_max,
// negative for the other), so the planted assignment reaches that limit
// exactly. At most one linear term per variable keeps the per-variable
// linear sums inside C.
template <class C, class E>
RawModel limit_model(std::mt19937_64& rng, uint32_t n, uint32_t degree_count, uint32_t max_terms, bool to_max) {
  RawModel m = random_model(rng, n, degree_count, 1, max_terms);
  if (!m.tables.empty()) {
    std::vector<RawModel::Term> linear;
    std::vector<bool> used(n, false);
    for (const auto& t : m.tables[0]) {
      const uint32_t v = t.lits[0] & kVarMask;
      if (!used[v]) linear.push_back(t);
      used[v] = true;
    }
    m.tables[0] = linear;
  }
  size_t terms = 0;
  for (const auto& table : m.tables) terms += table.size();
  const energy_t c_max = to_big(IntTraits<C>::kMax);
  const energy_t e_max = to_big(IntTraits<E>::kMax);
  energy_t magnitude = e_max / energy_t(2 * (terms + 1));
  if (c_max < magnitude) magnitude = c_max;
  const uint64_t planted = n == 0 ? 0 : rng() & (~uint64_t{0} >> (64 - n));
  energy_t positive = 0;
  energy_t negative = 0;
  for (auto& table : m.tables) {
    for (auto& t : table) {
      const energy_t scale = magnitude - energy_t(static_cast<int64_t>(rng() % 7));
      bool one = true;
      for (uint32_t lit : t.lits) one = one && (((planted >> (lit & kVarMask)) & 1) != ((lit & kNegatedBit) != 0));
      t.coeff = t.coeff == 0 ? energy_t(0) : one == to_max ? scale : energy_t(-scale);
      (t.coeff < 0 ? negative : positive) += t.coeff;
    }
  }
  m.constant = to_max ? to_big(IntTraits<E>::kMax) - positive : to_big(IntTraits<E>::kMin) - negative;
  return m;
}

// The flip of a search: the row walk (kGeneral), or the signed-gain flip
// over QuadraticRows with dense rows as the solver picks them (kAuto), every
// row dense, or every row compressed. Models with terms of degree 3 or more
// always take the row walk.
enum class FlipRows { kAuto, kGeneral, kDense, kCompressed };

inline std::string flip_rows_name(FlipRows rows) {
  switch (rows) {
    case FlipRows::kGeneral: return "general";
    case FlipRows::kDense: return "dense";
    case FlipRows::kCompressed: return "compressed";
    default: return "auto";
  }
}

// kAuto unless VEXO_TEST_FLIP_ROWS names another flip for the whole run.
inline FlipRows default_flip_rows() {
  const char* env = std::getenv("VEXO_TEST_FLIP_ROWS");
  const std::string name = env == nullptr ? "" : env;
  for (FlipRows rows : {FlipRows::kGeneral, FlipRows::kDense, FlipRows::kCompressed}) {
    if (name == flip_rows_name(rows)) return rows;
  }
  return FlipRows::kAuto;
}

template <class C, class E>
std::unique_ptr<const exhaustive::QuadraticRows<C, E>> quadratic_rows_for(const DeltaModel<C, E>& dm,
                                                                          FlipRows rows) {
  using exhaustive::DenseRows;
  switch (rows) {
    case FlipRows::kGeneral: return nullptr;
    case FlipRows::kDense: return exhaustive::QuadraticRows<C, E>::for_model(dm, DenseRows::kAll);
    case FlipRows::kCompressed: return exhaustive::QuadraticRows<C, E>::for_model(dm, DenseRows::kNone);
    default: return exhaustive::QuadraticRows<C, E>::for_model(dm);
  }
}

// A model of n variables whose unique optimum the Gray walk reaches early:
// -2 x_v on the planted variables 0 ... s-1 (and on the last variable of
// the order, n-2, when in_last is set), +1 x_v on the others, and a chain
// of pairs +1 x_v x_(v+1) over variables s ... n-1. The planted variables
// 0 ... s-1 have no pair, so they take positions 0 ... s-1 of the order;
// the chain's inner variables come last. The optimum sets exactly the
// planted variables, at -2 each.
struct PlantedModel {
  RawModel raw;
  std::vector<uint64_t> words;
  int64_t energy = 0;
};

inline PlantedModel planted_model(uint32_t n, uint32_t s, bool in_last) {
  PlantedModel p;
  p.raw.n = n;
  p.raw.tables.resize(2);
  p.words.assign((n + 63) / 64, 0);
  for (uint32_t v = 0; v < n; ++v) {
    const bool planted = v < s || (in_last && v == n - 2);
    p.raw.tables[0].push_back({{v}, planted ? -2 : 1});
    if (planted) {
      p.words[v / 64] |= uint64_t{1} << (v % 64);
      p.energy -= 2;
    }
  }
  for (uint32_t v = s; v + 1 < n; ++v) p.raw.tables[1].push_back({{v, v + 1}, 1});
  return p;
}

// A model's tables, its DeltaModel and a search state over them.
template <class C, class E>
struct SearchFixture {
  explicit SearchFixture(const RawModel& raw, void* user = nullptr, FlipRows flip = default_flip_rows())
      : tables(raw), dm(tables.model("ExhaustiveSolver")), rows(quadratic_rows_for(dm, flip)),
        algo(dm, user, make_var_order(dm)) {
    algo.quadratic_rows_ = rows.get();
  }

  Tables<C, E> tables;
  DeltaModel<C, E> dm;
  std::unique_ptr<const exhaustive::QuadraticRows<C, E>> rows;
  exhaustive::SearchAlgorithm<C, E> algo;
};

}  // namespace vexo::testing_support
