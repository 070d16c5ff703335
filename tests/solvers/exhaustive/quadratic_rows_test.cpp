// QuadraticRows and the signed-gain flip: the rows of a hand-worked model,
// which rows the solver keeps dense, and whole searches on every flip (the
// row walk, all rows dense, all compressed, the solver's choice) giving the
// same reports in the same order and the same collector calls, checked
// against the independent evaluator in every variant, also where gains wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "exhaustive_fixture.hpp"

namespace vexo::testing_support {
namespace {

using exhaustive::DenseRows;

// 3*x0*x1 + 2*x0*~x1 - 5*~x1*~x2 = x0*x1 + 2*x0 - 5 + 5*x1 + 5*x2 - 5*x1*x2:
// J(0,1) = 1, J(1,2) = -5, J(0,2) = 0.
RawModel hand_model() {
  RawModel m;
  m.n = 3;
  m.tables = {{}, {{{0, 1}, 3}, {{0, 1 | kNegatedBit}, 2}, {{1 | kNegatedBit, 2 | kNegatedBit}, -5}}};
  return m;
}

TEST(QuadraticRows, HandWorkedRowsInBothForms) {
  const RawModel raw = hand_model();
  Tables<int32_t, int64_t> tables(raw);
  const auto dm = tables.model("ExhaustiveSolver");
  const std::vector<std::vector<int64_t>> j = {{0, 1, 0}, {1, 0, -5}, {0, -5, 0}};
  {
    SCOPED_TRACE("dense");
    const exhaustive::QuadraticRows<int32_t, int64_t> rows(dm, DenseRows::kAll);
    ASSERT_EQ(rows.stride(), 8u);
    for (uint32_t v = 0; v < 3; ++v) {
      ASSERT_TRUE(rows.is_dense(v));
      for (uint32_t u = 0; u < rows.stride(); ++u) {
        const int64_t want = u < 3 ? j[v][u] : 0;
        EXPECT_EQ(static_cast<int64_t>(rows.dense_row(v, false)[u]), want) << v << " " << u;
        EXPECT_EQ(static_cast<int64_t>(rows.dense_row(v, true)[u]), -want) << v << " " << u;
      }
    }
  }
  {
    SCOPED_TRACE("compressed");
    const exhaustive::QuadraticRows<int32_t, int64_t> rows(dm, DenseRows::kNone);
    for (uint32_t v = 0; v < 3; ++v) {
      ASSERT_FALSE(rows.is_dense(v));
      std::vector<int64_t> got(3, 0);
      for (uint32_t i = rows.compressed_offset()[v]; i < rows.compressed_offset()[v + 1]; ++i) {
        got[rows.compressed_var()[i]] += static_cast<int64_t>(rows.compressed_coeff()[i]);
      }
      EXPECT_EQ(got, j[v]) << v;
      // Pairs whose terms cancel keep no entry.
      EXPECT_EQ(rows.compressed_offset()[v + 1] - rows.compressed_offset()[v], v == 1 ? 2u : 1u) << v;
    }
  }
}

// Every pair coupled in the first `dense` variables, a ring over the rest.
RawModel dense_and_ring(uint32_t n, uint32_t dense) {
  RawModel m;
  m.n = n;
  m.tables = {{}, {}};
  for (uint32_t a = 0; a < dense; ++a) {
    for (uint32_t b = a + 1; b < dense; ++b) m.tables[1].push_back({{a, b}, 1});
  }
  for (uint32_t v = dense; v < n; ++v) m.tables[1].push_back({{v, dense + (v + 1 - dense) % (n - dense)}, 1});
  return m;
}

template <class C, class E>
std::vector<bool> dense_choice(const RawModel& raw) {
  Tables<C, E> tables(raw);
  const auto dm = tables.model("ExhaustiveSolver");
  const auto rows = exhaustive::QuadraticRows<C, E>::for_model(dm);
  std::vector<bool> dense;
  for (uint32_t v = 0; v < raw.n; ++v) dense.push_back(rows->is_dense(v));
  return dense;
}

TEST(QuadraticRows, TheSolverKeepsFullRowsDenseWhileTheyStaySmall) {
  {
    SCOPED_TRACE("full rows dense, ring rows compressed");
    const std::vector<bool> dense = dense_choice<int32_t, int64_t>(dense_and_ring(40, 20));
    for (uint32_t v = 0; v < 40; ++v) EXPECT_EQ(dense[v], v < 20) << v;
  }
  // 2 * 400 * 400 gains of 8 bytes fit the bound, of 16 bytes they do not.
  {
    SCOPED_TRACE("64-bit gains, n = 400");
    const std::vector<bool> dense = dense_choice<int32_t, int64_t>(dense_and_ring(400, 200));
    EXPECT_TRUE(dense[0]);
    EXPECT_FALSE(dense[399]);
  }
  {
    SCOPED_TRACE("128-bit gains, n = 400");
    const std::vector<bool> dense = dense_choice<int64_t, __int128>(dense_and_ring(400, 200));
    EXPECT_EQ(std::count(dense.begin(), dense.end(), true), 0);
  }
  {
    SCOPED_TRACE("a cubic term keeps the row walk");
    RawModel raw = dense_and_ring(8, 4);
    raw.tables.push_back({{{0, 1, 2}, 1}});
    Tables<int32_t, int64_t> tables(raw);
    const auto dm = tables.model("ExhaustiveSolver");
    EXPECT_EQ((exhaustive::QuadraticRows<int32_t, int64_t>::for_model(dm)), nullptr);
  }
}

template <class E>
struct CallbackRecord {
  std::vector<std::pair<E, uint64_t>> calls;
  static void record(void* owner, const void* energy, const uint64_t* words, double) {
    static_cast<CallbackRecord*>(owner)->calls.emplace_back(*static_cast<const E*>(energy), words[0]);
  }
};

template <class V>
class SignedGainFlipTest : public ::testing::Test {
 protected:
  void TearDown() override { exhaustive::callback_slot().store(nullptr); }
};
TYPED_TEST_SUITE(SignedGainFlipTest, FixedVariants, VariantNames);

constexpr FlipRows kEveryFlip[] = {FlipRows::kGeneral, FlipRows::kDense, FlipRows::kCompressed, FlipRows::kAuto};

// Every report of an all-solutions search in visiting order (one thread, so
// chunks follow their index), and the callback calls and best of a
// best-only search; both must not depend on the flip.
template <class C, class E>
void check_flips_agree(const RawModel& raw) {
  const MaskModel mm(raw);
  std::vector<std::pair<E, uint64_t>> first_reports;
  std::vector<std::pair<E, uint64_t>> first_calls;
  for (FlipRows flip : kEveryFlip) {
    SCOPED_TRACE(flip_rows_name(flip));
    std::vector<std::pair<E, uint64_t>> reports;
    {
      SearchFixture<C, E> f(raw, nullptr, flip);
      ASSERT_EQ(f.rows == nullptr, flip == FlipRows::kGeneral);
      f.algo.thread_count_ = 1;
      f.algo.topk_mode_ = true;
      f.algo.search();
      ASSERT_EQ(f.algo.sols_.size(), size_t{1} << raw.n);
      for (const auto& [energy, words] : f.algo.sols_) {
        reports.emplace_back(energy, word0(words));
        ASSERT_EQ(energy, mm.energy_as<E>(word0(words))) << word0(words);
      }
    }
    CallbackRecord<E> record;
    exhaustive::callback_slot().store(&CallbackRecord<E>::record);
    SearchFixture<C, E> f(raw, &record, flip);
    f.algo.thread_count_ = 1;
    f.algo.search();
    ASSERT_FALSE(record.calls.empty() && f.algo.best_energy_ != mm.energy_as<E>(0));
    if (!record.calls.empty()) {
      EXPECT_EQ(record.calls.back(), std::make_pair(f.algo.best_energy_, word0(f.algo.best_bits_)));
    }
    if (flip == FlipRows::kGeneral) {
      first_reports = std::move(reports);
      first_calls = std::move(record.calls);
    } else {
      EXPECT_TRUE(reports == first_reports);
      EXPECT_EQ(record.calls, first_calls);
    }
  }
}

TYPED_TEST(SignedGainFlipTest, EveryFlipReportsTheSameInTheSameOrder) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16101;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 12; ++trial) {
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % 12);
    // Coefficients as large as the variant allows make the gains wrap in E
    // where the energies do not.
    const RawModel raw = trial % 3 == 2 ? limit_model<C, E>(rng, std::max(n, 2u), 2, 3 * n, trial % 2 == 0)
                                        : random_model(rng, n, 1 + trial % 2, trial % 2 ? 3 : 1000, 3 * n);
    SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(raw.n));
    check_flips_agree<C, E>(raw);
  }
}

TYPED_TEST(SignedGainFlipTest, ChunkedSearchesReportTheSameInTheSameOrder) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16102;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  check_flips_agree<C, E>(limit_model<C, E>(rng, 17, 2, 60, false));
}

}  // namespace
}  // namespace vexo::testing_support
