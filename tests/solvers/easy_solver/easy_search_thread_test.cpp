// The record step of a search thread on hand-sized models, with a stub
// solver that collects the reports: the pass and global holders, the best
// one-flip neighbour (global holder and collection, never the pass holder)
// and the collection.
#include "solvers/easy_solver_impl/easy_search_thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model_fixture.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::easy::EasyBestSols;
using vexo::easy::EasySearchContext;
using vexo::easy::EasySearchThread;
using vexo::BestSolHolder;

using Model = vexo::DeltaModel<int32_t, int64_t>;

struct StubSolver {
  const Model& m;
  std::vector<std::pair<int64_t, uint64_t>> reports;  // energy, first word
  const Model& model() const { return m; }
  uint64_t thread_count() const { return 1; }
  bool should_stop() const { return false; }
  void report(const int64_t& e, const uint64_t* bits, double) { reports.emplace_back(e, bits[0]); }
};

struct Fixture {
  explicit Fixture(const RawModel& raw, uint64_t capacity = 4, bool best_energy_mode = false)
      : tables(raw), model(tables.model()), solver{model, {}} {
    const int64_t zero_energy = model.energy_all_zero_;
    ctx.global = std::make_shared<BestSolHolder<int64_t>>(raw.n, zero_energy, std::vector<uint64_t>{0}, 0.0);
    ctx.pass = std::make_shared<BestSolHolder<int64_t>>(raw.n, zero_energy, std::vector<uint64_t>{0}, 0.0);
    ctx.collection = std::make_shared<EasyBestSols<int64_t>>(capacity, best_energy_mode, 1);
  }
  Tables<int32_t, int64_t> tables;
  Model model;
  StubSolver solver;
  EasySearchContext<int64_t> ctx;
};

RawModel linear(std::vector<int> coeffs) {
  RawModel m;
  m.n = static_cast<uint32_t>(coeffs.size());
  m.tables.resize(1);
  for (uint32_t v = 0; v < m.n; ++v) m.tables[0].push_back({{v}, coeffs[v]});
  return m;
}

TEST(EasyRecordTest, ANeighbourThatBecomesTheGlobalBestIsCollected) {
  using Entries = std::vector<std::pair<int64_t, uint64_t>>;  // energy, first word
  const struct Case {
    const char* name;
    uint64_t capacity;
    bool best_energy_mode;
    Entries entries;
  } cases[] = {
      {"top-k", 4, false, {{-8, 3}, {-3, 1}}},  // the state enters first, then the neighbour
      {"best energy", 0, true, {{-8, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(linear({-3, -5}), c.capacity, c.best_energy_mode);
    EasySearchThread<int32_t, int64_t, StubSolver> thread(f.solver, f.ctx, 0);
    thread.flip(0);
    // x0 alone is a new pass and global best; flipping x1 as well (the
    // improving heap's root) is a better neighbour for the global holder,
    // and the list holds what was reported.
    EXPECT_EQ(f.solver.reports, (Entries{{-3, 1}, {-8, 3}}));
    EXPECT_EQ(f.ctx.global->energy(), -8);
    EXPECT_EQ(f.ctx.global->bits(), std::vector<uint64_t>{3});
    EXPECT_EQ(f.ctx.pass->energy(), -3);
    Entries entries;
    for (const auto& e : f.ctx.collection->entries()) entries.emplace_back(e.energy, e.bits[0]);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(thread.state().energy(), -3);
  }
}

TEST(EasyRecordTest, NoNeighbourWithoutAnImprovingFlip) {
  Fixture f(linear({-3, 4}));
  EasySearchThread<int32_t, int64_t, StubSolver> thread(f.solver, f.ctx, 0);
  thread.flip(0);
  EXPECT_EQ(f.solver.reports, (std::vector<std::pair<int64_t, uint64_t>>{{-3, 1}}));
  // Not below the pass best: nothing is recorded anywhere.
  thread.flip(1);
  thread.flip(1);
  EXPECT_EQ(f.solver.reports.size(), 1u);
  EXPECT_EQ(f.ctx.collection->entries().size(), 1u);
}

TEST(EasyRecordTest, OddThreadsStartFromAllOnesWithoutRecording) {
  Fixture f(linear({-3, -5}));
  EasySearchThread<int32_t, int64_t, StubSolver> thread(f.solver, f.ctx, 1);
  EXPECT_EQ(thread.state().energy(), -8);
  EXPECT_TRUE(f.solver.reports.empty());
  EXPECT_EQ(f.ctx.global->energy(), 0);
  EXPECT_EQ(thread.walk(), 1u);  // one thread: floor(n/2)
}

}  // namespace
