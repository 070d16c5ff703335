// merge_terms: the edge cases of runs (zero records inside a run, runs that
// cancel, lists that differ only in order, length or negation), the
// monomial order, and large inputs whose runs cross chunk boundaries,
// checked against an ordered-map reference.
#include "core/term_merge.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "poly_oracle.hpp"
#include "spawn_self.hpp"

namespace {

using namespace poly_oracle;
using vexo::SimplifiedTerm;

struct Rec {
  std::vector<uint32_t> ids;
  energy_t coeff;
};

std::vector<SimplifiedTerm> records(const std::vector<Rec>& recs) {
  std::vector<SimplifiedTerm> out;
  for (const Rec& r : recs) {
    SimplifiedTerm& s = out.emplace_back();
    s.ids.assign(r.ids.begin(), r.ids.end());
    s.coeff = r.coeff;
  }
  return out;
}

TEST(TermMergeTest, LiteralOrder) {
  const uint32_t n = VarSet::kNegBit;
  EXPECT_TRUE(vexo::literal_key(1) < vexo::literal_key(1 | n));
  EXPECT_TRUE(vexo::literal_key(1 | n) < vexo::literal_key(2));
  EXPECT_TRUE(vexo::literal_key(0x7ffffffeu | n) < vexo::literal_key(0x7fffffffu));
  // {x1} < {~x1} < {x2} < {x0, x5} < {x1, x0}: length first, then keys.
  std::vector<SimplifiedTerm> seq = records({{{1}, 1}, {{1 | n}, 1}, {{2}, 1}, {{0, 5}, 1}, {{1, 0}, 1}});
  for (size_t i = 0; i + 1 < seq.size(); ++i) {
    EXPECT_TRUE(vexo::simplified_term_less(seq[i], seq[i + 1])) << i;
    EXPECT_FALSE(vexo::simplified_term_less(seq[i + 1], seq[i])) << i;
  }
  EXPECT_FALSE(vexo::simplified_term_less(seq[3], seq[3]));
}

TEST(TermMergeTest, Cases) {
  const std::vector<uint32_t> v = new_vars("m", 3);
  const uint32_t x = v[0], y = v[1], z = v[2];
  struct Case {
    const char* name;
    std::vector<Rec> in;
    energy_t constant;
    std::string text;
  } cases[] = {
      {"empty", {}, 4, "4"},
      {"all cancel", {{{x}, 3}, {{x}, -3}}, 0, "0"},
      {"literal-free records go to the constant", {{{}, 5}, {{}, -2}, {{y}, 1}}, 1, "4 +m1"},
      {"zero record does not split a run", {{{x}, 2}, {{x}, 0}, {{x}, 5}}, 0, "7*m0"},
      {"run total after an early zero sum", {{{x}, 1}, {{x}, -1}, {{x}, 2}}, 0, "2*m0"},
      {"different lengths stay apart", {{{x, x}, 1}, {{x}, 1}}, 0, "m0 +m0*m0"},
      {"order of literals matters", {{{y, x}, 1}, {{x, y}, 2}}, 0, "2*m0*m1 +m1*m0"},
      {"negation stays apart and follows its variable",
       {{{z}, 1}, {{neg(x)}, 1}, {{x}, -1}, {{x, z}, 1}},
       0,
       "-m0 +~m0 +m2 +m0*m2"},
      {"zero coefficients vanish", {{{y}, 0}, {{}, 0}}, 0, "0"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SimplifiedTerm> seq = records(c.in);
    EXPECT_EQ(vexo::merge_terms(seq, c.constant).str(), c.text);
  }
}

// Reference: ordered map keyed by the monomial order.
std::string reference(const std::vector<Rec>& recs, energy_t constant) {
  auto less = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return vexo::literal_key(a[i]) < vexo::literal_key(b[i]);
    }
    return false;
  };
  std::map<std::vector<uint32_t>, energy_t, decltype(less)> sums(less);
  for (const Rec& r : recs) {
    if (r.ids.empty()) {
      constant += r.coeff;
    } else {
      sums[r.ids] += r.coeff;
    }
  }
  ExprImpl e;
  e.constant = constant;
  for (auto& [ids, c] : sums) {
    if (!c.is_zero()) e.push_term(TermImpl(c, ids.data(), static_cast<uint32_t>(ids.size())));
  }
  return e.str();
}

// With four workers, 1000+ records split into chunks of ceil(n/4); runs are
// placed to fill chunk ends, whole chunks and chunk starts, to cancel inside
// a chunk and to cancel across chunks.
TEST(TermMergeTest, LargeInputsMatchTheReference) {
  const std::vector<uint32_t> v = new_vars("ml", 6);
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    std::vector<Rec> recs;
    const size_t n = 1000 + rng() % 1500;
    // A long run spanning chunk boundaries, with or without a zero total.
    const size_t long_run = n / 2 + rng() % (n / 4);
    const bool cancel = seed % 2 == 0;
    for (size_t i = 0; i < long_run; ++i) recs.push_back({{v[1], neg(v[2])}, cancel ? (i % 2 ? 7 : -7) : 3});
    if (cancel && long_run % 2) recs.back().coeff = 0;
    while (recs.size() < n) {
      Rec r{{}, random_coeff(rng)};
      const size_t degree = rng() % 4;
      for (size_t d = 0; d < degree; ++d) r.ids.push_back(rng() % 3 ? v[rng() % 6] : neg(v[rng() % 6]));
      recs.push_back(r);
      if (rng() % 5 == 0) recs.push_back({r.ids, -r.coeff});  // cancels
    }
    std::shuffle(recs.begin(), recs.end(), rng);
    std::vector<SimplifiedTerm> seq = records(recs);
    EXPECT_EQ(vexo::merge_terms(seq, 11).str(), reference(recs, 11));
  }
}

// The merge's chunk count is the worker count itself, so worker counts that
// this process does not have are tried in fresh processes: 2, 3 and 7
// (uneven chunks), and 1000 (chunks of one record, all merging done by the
// stitching, chunk loops on worker threads).
TEST(TermMergeTest, DISABLED_LargeInputsInThisProcess) {
  const std::vector<uint32_t> v = new_vars("mp", 5);
  for (uint64_t seed = 100; seed < 106; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    std::vector<Rec> recs;
    while (recs.size() < 1000) {
      Rec r{{}, random_coeff(rng)};
      const size_t degree = rng() % 3;
      for (size_t d = 0; d < degree; ++d) r.ids.push_back(rng() % 3 ? v[rng() % 5] : neg(v[rng() % 5]));
      const size_t copies = 1 + rng() % 40;  // long runs, some cancelling
      for (size_t c = 0; c < copies && recs.size() < 1000; ++c) recs.push_back({r.ids, c % 2 ? -r.coeff : r.coeff});
    }
    std::shuffle(recs.begin(), recs.end(), rng);
    std::vector<SimplifiedTerm> seq = records(recs);
    EXPECT_EQ(vexo::merge_terms(seq, -3).str(), reference(recs, -3));
  }
}

TEST(TermMergeTest, OtherWorkerCounts) {
  for (const char* workers : {"2", "3", "7", "1000"}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const spawn_self::Outcome run = spawn_self::run_test("TermMergeTest.DISABLED_LargeInputsInThisProcess", workers);
    EXPECT_TRUE(run.passed) << run.out;
  }
}

// Every record of one monomial: the run covers all chunks.
TEST(TermMergeTest, OneMonomialAcrossAllChunks) {
  const std::vector<uint32_t> v = new_vars("mo", 1);
  for (int total : {0, 5}) {
    SCOPED_TRACE(total);
    std::vector<Rec> recs(1200, Rec{{v[0]}, 1});
    for (size_t i = 0; i < 600; ++i) recs[i].coeff = -1;
    recs[0].coeff += total;
    std::vector<SimplifiedTerm> seq = records(recs);
    EXPECT_EQ(vexo::merge_terms(seq, 0).str(), total ? "5*mo0" : "0");
  }
}

}  // namespace
