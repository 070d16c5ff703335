// A whole search thread over the cppint build's narrowed model against the
// same thread over the unbounded model, from the same generator seed: the
// reports (energies, words, order), the collection, the final state and the
// flip count must agree step for step, with coefficients near each width's
// limit. This is what the callback and the lists of the two paths show.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "model_fixture.hpp"
#include "solvers/easy_solver_impl/easy_search_thread.hpp"
#include "vexo/narrowed_model.hpp"
#include "vexo/thread_rng.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::energy_t;
using vexo::easy::EasyBestSols;
using vexo::easy::EasySearchContext;
using vexo::easy::EasySearchThread;
using vexo::BestSolHolder;
using vexo::NarrowedModel;

using Trace = std::vector<std::pair<energy_t, std::vector<uint64_t>>>;

// Stops after a fixed number of stop tests, so both runs end at the same
// step when their paths agree.
template <class C, class E>
struct CountingSolver {
  const vexo::DeltaModel<C, E>& m;
  uint64_t stop_after;
  mutable uint64_t tests = 0;
  Trace reports;
  const vexo::DeltaModel<C, E>& model() const { return m; }
  uint64_t thread_count() const { return 4; }
  bool should_stop() const { return ++tests > stop_after; }
  void report(const E& e, const uint64_t* bits, double) {
    reports.emplace_back(to_big(e), std::vector<uint64_t>(bits, bits + (m.var_count_ + 63) / 64));
  }
};

// Reports, then the collection, then the thread's final state and flips.
template <class C, class E>
Trace run_thread(const vexo::DeltaModel<C, E>& model, uint64_t index, uint32_t seed) {
  const uint32_t n = model.var_count_;
  const std::vector<uint64_t> zeros((n + 63) / 64, 0);
  EasySearchContext<E> ctx;
  ctx.global = std::make_shared<BestSolHolder<E>>(n, model.energy_all_zero_, zeros, 0.0);
  ctx.pass = std::make_shared<BestSolHolder<E>>(n, model.energy_all_zero_, zeros, 0.0);
  ctx.collection = std::make_shared<EasyBestSols<E>>(5, false, static_cast<uint32_t>(zeros.size()));
  CountingSolver<C, E> solver{model, 3000, 0, {}};
  vexo::seed_thread_rng_for_testing(seed, 0x5eed);
  EasySearchThread<C, E, CountingSolver<C, E>> thread(solver, ctx, index);
  thread.run();
  Trace trace = solver.reports;
  for (const auto& e : ctx.collection->entries()) trace.emplace_back(to_big(e.energy), e.bits);
  trace.emplace_back(to_big(thread.state().energy()), thread.state().bits());
  trace.emplace_back(energy_t(thread.flips()), std::vector<uint64_t>{});
  return trace;
}

template <class W>
void expect_same_thread(const energy_t& scale) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    RawModel raw = random_model(rng, 4 + static_cast<uint32_t>(rng() % 20), 4, 9, 12);
    for (auto& table : raw.tables) {
      for (auto& term : table) term.coeff = term.coeff * scale + static_cast<int>(rng() % 3) - 1;
    }
    raw.constant *= scale;
    const Tables<energy_t, energy_t> t(raw);
    const uint32_t D = static_cast<uint32_t>(t.counts.size());
    const auto narrowed =
        NarrowedModel<W>::try_build(t.n, D, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), "T");
    ASSERT_NE(narrowed, nullptr);
    const auto wide = t.model();
    for (uint64_t index = 0; index < 2; ++index) {  // all-zeros and all-ones starts
      SCOPED_TRACE(testing::Message() << "thread " << index);
      EXPECT_EQ(run_thread(narrowed->model(), index, seed), run_thread(wide, index, seed));
    }
  }
}

// At most ~60 terms and a constant of magnitude <= 9 * scale + 1 keep S
// below 2^(bits-2) with scale just under 2^(bits-12).
TEST(NarrowedSearchThreadTest, Int64ThreadMatchesUnbounded) {
  expect_same_thread<int64_t>((energy_t(1) << 52) - 12345);
}
TEST(NarrowedSearchThreadTest, Int128ThreadMatchesUnbounded) {
  expect_same_thread<__int128>((energy_t(1) << 116) - 12345);
}

}  // namespace
