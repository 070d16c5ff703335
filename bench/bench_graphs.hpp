// Max-cut QUBOs of unit weight, E = -sum over edges (x_i + x_j - 2 x_i x_j),
// on random graphs of a given average degree (the complete graph when the
// degree reaches n - 1), as per-degree tables in any variant's types.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace vexo::bench {

struct Graph {
  uint32_t n;
  std::vector<std::pair<uint32_t, uint32_t>> edges;
};

inline Graph random_graph(uint32_t n, uint32_t avg_degree, uint64_t seed) {
  Graph g{n, {}};
  if (avg_degree >= n - 1) {
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = i + 1; j < n; ++j) g.edges.push_back({i, j});
    }
    return g;
  }
  std::mt19937_64 rng(seed);
  std::set<std::pair<uint32_t, uint32_t>> seen;
  const uint64_t m = uint64_t{n} * avg_degree / 2;
  while (seen.size() < m) {
    uint32_t a = static_cast<uint32_t>(rng() % n), b = static_cast<uint32_t>(rng() % n);
    if (a == b) continue;
    if (a > b) std::swap(a, b);
    if (seen.insert({a, b}).second) g.edges.push_back({a, b});
  }
  return g;
}

template <class C, class E>
struct MaxCutTables {
  explicit MaxCutTables(const Graph& g) : n(g.n), constant(0), linear_coeffs(g.n, C(0)) {
    for (uint32_t v = 0; v < n; ++v) linear_lits.push_back(v);
    for (auto [a, b] : g.edges) {
      linear_coeffs[a] -= 1;
      linear_coeffs[b] -= 1;
      pair_lits.push_back(a);
      pair_lits.push_back(b);
      pair_coeffs.push_back(C(2));
    }
    counts = {n, static_cast<uint32_t>(g.edges.size())};
    lits = {linear_lits.data(), pair_lits.data()};
    coeffs = {linear_coeffs.data(), pair_coeffs.data()};
  }
  uint32_t n;
  E constant;
  std::vector<uint32_t> linear_lits, pair_lits;
  std::vector<C> linear_coeffs, pair_coeffs;
  std::vector<uint32_t> counts;
  std::vector<const uint32_t*> lits;
  std::vector<const C*> coeffs;
};

}  // namespace vexo::bench
