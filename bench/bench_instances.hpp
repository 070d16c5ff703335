// Generated models whose optimum is known by construction, built through
// the core's C interface: max-cut on K_n (-floor(n^2/4)), max-cut on an even
// LxL torus (-2L^2), planted 3-SAT as cubic terms with negated literals (0)
// and planted number partitioning (0).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo::bench {

struct Lit {
  uint32_t index;
  bool negated;
};

// Builds sum of coeff * product(literals) + constant over n fresh variables,
// simplified under binary rules into a model.
class Instance {
 public:
  Instance(uint32_t n, energy_t optimum) : n_(n), optimum_(std::move(optimum)) {
    const uint64_t shape[] = {n};
    first_ = vexo_new_var_array("b", shape, 1);
    expr_ = vexo_expr_create();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() {
    vexo_model_destroy(model_);
    vexo_expr_destroy(expr_);
  }
  void add(const energy_t& coeff, std::initializer_list<Lit> lits) {
    std::vector<uint32_t> ids;
    for (const Lit& l : lits) ids.push_back((first_ + l.index) | (l.negated ? 0x80000000u : 0u));
    const vexo::abi_bigint c(coeff);
    vexo_expr_iadd_raw_term(expr_, &c, ids.data(), static_cast<uint32_t>(ids.size()));
    std::free(c.limbs);
  }
  void add_constant(const energy_t& k) {
    const vexo::abi_bigint c(k);
    vexo_expr_iadd_int(expr_, &c);
    std::free(c.limbs);
  }
  void square() {
    ExprImpl* sq = vexo_expr_sqr(expr_);
    vexo_expr_destroy(expr_);
    expr_ = sq;
  }
  void finish() {
    ExprImpl* simplified = vexo_expr_simplify_as_binary(expr_);
    model_ = vexo_model_create(simplified);
    vexo_expr_destroy(simplified);
  }
  const ModelImpl* model() const { return model_; }
  const energy_t& optimum() const { return optimum_; }

 private:
  uint32_t n_;
  energy_t optimum_;
  uint32_t first_ = 0;
  ExprImpl* expr_ = nullptr;
  ModelImpl* model_ = nullptr;
};

// Max-cut edge (i, j) of unit weight: -(x_i + x_j - 2 x_i x_j).
inline void add_cut_edge(Instance& inst, uint32_t i, uint32_t j) {
  inst.add(-1, {{i, false}});
  inst.add(-1, {{j, false}});
  inst.add(2, {{i, false}, {j, false}});
}

inline std::unique_ptr<Instance> complete_graph(uint32_t n) {
  auto p = std::make_unique<Instance>(n, -energy_t(uint64_t{n} * n / 4));
  Instance& inst = *p;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) add_cut_edge(inst, i, j);
  inst.finish();
  return p;
}

inline std::unique_ptr<Instance> torus(uint32_t l) {
  auto p = std::make_unique<Instance>(l * l, -energy_t(2 * l * l));
  Instance& inst = *p;
  for (uint32_t r = 0; r < l; ++r)
    for (uint32_t c = 0; c < l; ++c) {
      add_cut_edge(inst, r * l + c, r * l + (c + 1) % l);
      add_cut_edge(inst, r * l + c, ((r + 1) % l) * l + c);
    }
  inst.finish();
  return p;
}

// Clauses satisfied by a hidden assignment; a clause (l1 | l2 | l3) costs 1
// exactly when all three literals are false, the product of their negations.
inline std::unique_ptr<Instance> planted_3sat(uint32_t n, double ratio, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<bool> hidden(n);
  for (uint32_t v = 0; v < n; ++v) hidden[v] = rng() & 1;
  auto p = std::make_unique<Instance>(n, 0);
  Instance& inst = *p;
  const uint32_t m = static_cast<uint32_t>(ratio * n);
  for (uint32_t k = 0; k < m;) {
    uint32_t v[3];
    bool plain[3];
    v[0] = rng() % n;
    do v[1] = rng() % n;
    while (v[1] == v[0]);
    do v[2] = rng() % n;
    while (v[2] == v[0] || v[2] == v[1]);
    bool satisfied = false;
    for (int j = 0; j < 3; ++j) {
      plain[j] = rng() & 1;
      satisfied = satisfied || (plain[j] == hidden[v[j]]);
    }
    if (!satisfied) continue;
    inst.add(1, {{v[0], plain[0]}, {v[1], plain[1]}, {v[2], plain[2]}});
    ++k;
  }
  inst.finish();
  return p;
}

// (sum a_i (2 x_i - 1))^2 with a_i near 2^(bits-1) and the last one
// balancing a hidden split.
inline std::unique_ptr<Instance> planted_partition(uint32_t n, uint64_t seed, unsigned bits) {
  std::mt19937_64 rng(seed);
  auto p = std::make_unique<Instance>(n, 0);
  Instance& inst = *p;
  energy_t balance = 0, total = 0;
  std::vector<energy_t> a(n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const energy_t noise = bits >= 65 ? energy_t(rng()) << (bits - 65) : energy_t(rng()) >> (65 - bits);
    a[i] = (energy_t(1) << (bits - 1)) + noise;
    balance += (rng() & 1) ? a[i] : energy_t(-a[i]);
  }
  a[n - 1] = balance < 0 ? energy_t(-balance) : balance;
  for (uint32_t i = 0; i < n; ++i) {
    inst.add(2 * a[i], {{i, false}});
    total += a[i];
  }
  inst.add_constant(-total);
  inst.square();
  inst.finish();
  return p;
}

}  // namespace vexo::bench
