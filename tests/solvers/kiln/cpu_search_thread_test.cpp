// The CPU-search thread of a GPU search, driven without a GPU: it ends by
// its own limits (also a limit far below a microsecond), with the host loops
// when it has no limit (a negative one included), or at the shared tracker's
// target; hints reach it only while it runs, also when they race its start
// and end; its failure is raised by finish() on the joining thread.
#include "solvers/vexo_kiln/cpu_search_thread.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kiln_test_support.hpp"
#include "within_seconds.hpp"

namespace {

using namespace vexo::kiln;
using namespace vexo::kiln::testing;

struct Harness {
  explicit Harness(const RawModel& raw) : raw(raw), tables(raw) {}

  ModelTables<int32_t, int64_t> model_tables() const {
    return {tables.n, static_cast<uint32_t>(tables.counts.size()), &tables.constant, tables.counts.data(),
            tables.lits.data(), tables.coeffs.data()};
  }
  std::shared_ptr<BestSolTracker<int64_t>> tracker() const {
    return std::make_shared<BestSolTracker<int64_t>>(raw.n, from_big<int64_t>(raw.energy(raw.corner(false))),
                                                     std::vector<uint64_t>{}, vexo::time().second);
  }

  RawModel raw;
  Tables<int32_t, int64_t> tables;
};

TEST(CpuSearchThread, EndsByItsLimitsOrWithTheHostLoops) {
  Harness h(complete_maxcut(12));
  struct Case {
    const char* name;
    CpuHelperOptions<int64_t> options;
    int64_t best_at_most;
  } cases[] = {
      {"a limit of 1e-7 s still ends", {1e-7, false, 0, 2}, 0},
      {"no limit ends with the host loops", {0.0, false, 0, 2}, 0},
      {"the target ends it", {0.0, true, -36, 0}, -36},
      // As for the kernels, a negative limit is none, not a passed deadline.
      {"a negative limit is none", {-1.0, true, -36, 0}, -36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tracker = h.tracker();
    CpuSearchThread<int32_t, int64_t> thread(h.model_tables(), c.options, tracker);
    if (c.options.has_target) {
      vexo::testing_support::within_seconds(600, "the CPU search ended before its target", [&] {
        while (tracker->energy_snapshot() > c.options.target) std::this_thread::yield();
      });
    }
    thread.finish();
    EXPECT_LE(tracker->energy(), c.best_at_most);
    EXPECT_EQ(to_big(tracker->energy()), h.raw.energy(tracker->bits()));
  }
}

// One term over all 40 variables: only the planted assignment, reached by
// a hint, has energy -1.
RawModel needle(uint64_t planted) {
  RawModel m;
  m.n = 40;
  m.tables.resize(40);
  RawModel::Term t;
  for (uint32_t v = 0; v < 40; ++v) t.lits.push_back(v | (((planted >> v) & 1) ? 0 : vexo::kNegatedBit));
  t.coeff = -1;
  m.tables[39].push_back(t);
  return m;
}

TEST(CpuSearchThread, HintsReachItOnlyWhileItRuns) {
  const uint64_t planted = 0x3C5A0FF0A5ull;
  Harness h(needle(planted));
  auto& published = PublishedCpuSearch<int32_t, int64_t>::instance();
  EXPECT_FALSE(published.hint(&planted));

  auto tracker = h.tracker();
  CpuSearchThread<int32_t, int64_t> thread(h.model_tables(), {0.0, true, -1, 2}, tracker);
  // Until the thread has published its solver, hints go nowhere.
  while (!published.hint(&planted)) std::this_thread::yield();
  while (tracker->energy_snapshot() > -1) std::this_thread::yield();
  thread.finish();
  EXPECT_EQ(tracker->bits(), std::vector<uint64_t>{planted});
  EXPECT_FALSE(published.hint(&planted));
}

// Hints from another thread race the start and end of many CPU-search
// threads; none may reach a released solver (checked by the sanitizers).
TEST(CpuSearchThread, HintsRacingStartAndEndAreSafe) {
  const uint64_t planted = 0x1234567890ull;
  Harness h(needle(planted));
  std::atomic<bool> done{false};
  std::atomic<uint64_t> delivered{0};
  std::thread hinter([&] {
    while (!done.load()) {
      if (PublishedCpuSearch<int32_t, int64_t>::instance().hint(&planted)) delivered.fetch_add(1);
    }
  });
  for (int i = 0; i < 20; ++i) {
    CpuSearchThread<int32_t, int64_t> thread(h.model_tables(), {0.0, false, 0, 1}, h.tracker());
    thread.finish();
  }
  done.store(true);
  hinter.join();
  SUCCEED() << delivered.load() << " hints delivered";
}

TEST(CpuSearchThread, AFailureIsRaisedByFinish) {
  RawModel bad;
  bad.n = 2;
  bad.tables.resize(1);
  bad.tables[0].push_back({{5}, 1});  // variable 5 of 2
  Harness h(bad);
  CpuSearchThread<int32_t, int64_t> thread(h.model_tables(), {0.0, false, 0, 1}, h.tracker());
  while (!thread.failed()) std::this_thread::yield();
  EXPECT_THROW(thread.finish(), std::invalid_argument);
}

}  // namespace
