// SearchAlgorithm: the collector fed report sequences by hand, and whole
// searches against the independent evaluator in every variant (optimum with
// its tie rule, top-k, best-energy and all-solutions lists), the chunk split,
// target stops and failures on worker threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "exhaustive_fixture.hpp"

namespace vexo::testing_support {
namespace {

using Algo = exhaustive::SearchAlgorithm<int32_t, int64_t>;

// Builds a model with only its variable count set. The collector tests feed reports by hand and
// never walk the model's terms.
RawModel empty_model(uint32_t n) {
  RawModel m;
  m.n = n;
  return m;
}

// Each case feeds (energy, word 0) reports to collect() under one mode, then checks the sorted
// list, the best energy and the best word. In the first top-2 case, 7 and 5 fill the list, the
// second 5 replaces 7, and 6 lies above both kept energies, so the list ends as {5,5}.
TEST(ExhaustiveCollector, ReportSequences) {
  enum Mode { kBest, kBestList, kTopk };
  struct Case {
    const char* name;
    Mode mode;
    uint64_t k;
    std::vector<std::pair<int64_t, uint64_t>> reports;  // energy, word 0
    std::vector<std::pair<int64_t, uint64_t>> list;     // after sorting
    int64_t best;
    uint64_t best_word;
  };
  const Case cases[] = {
      {"an equal best keeps the first", kBest, 0, {{3, 1}, {3, 2}}, {}, 3, 1},
      {"best list keeps every report of the best", kBestList, 0,
       {{5, 1}, {3, 2}, {3, 3}, {4, 4}, {3, 5}}, {{3, 2}, {3, 3}, {3, 5}}, 3, 2},
      {"top-2: an equal threshold passes, the worst is replaced", kTopk, 2,
       {{7, 1}, {5, 2}, {5, 3}, {6, 4}}, {{5, 2}, {5, 3}}, 5, 2},
      {"top-2: a third equal energy is not taken", kTopk, 2, {{5, 1}, {5, 2}, {5, 3}}, {{5, 1}, {5, 2}}, 5, 1},
      {"top-0 keeps every report", kTopk, 0, {{9, 3}, {8, 1}, {9, 2}}, {{8, 1}, {9, 2}, {9, 3}}, 8, 1},
      {"top-3: the first of two largest goes", kTopk, 3,
       {{6, 1}, {4, 2}, {6, 3}, {5, 4}}, {{4, 2}, {5, 4}, {6, 3}}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchFixture<int32_t, int64_t> f(empty_model(3));
    Algo& a = f.algo;
    // Seeding the best at 100, above every report in the table, makes the first report of each
    // case an improvement.
    a.best_energy_ = 100;
    a.best_energy_sols_ = c.mode == kBestList;
    a.topk_mode_ = c.mode == kTopk;
    a.topk_ = c.k;
    // Each report carries a single word, since three variables fit in word 0.
    for (const auto& [energy, word] : c.reports) a.collect(energy, &word, 1);
    // The expected lists are written in sorted order, while collect() appends reports in arrival
    // order.
    a.sort_list();
    std::vector<std::pair<int64_t, uint64_t>> list;
    for (const auto& [energy, words] : a.sols_) list.emplace_back(energy, words[0]);
    EXPECT_EQ(list, c.list);
    // sol_tts_ runs parallel to sols_, with one time per kept entry.
    EXPECT_EQ(a.sol_tts_.size(), a.sols_.size());
    EXPECT_EQ(a.best_energy_, c.best);
    // The first case shows the tie rule: of two reports at energy 3, the best word stays 1, the
    // first one.
    EXPECT_EQ(a.best_bits_[0], c.best_word);
  }
}

// Seventy variables need two words per entry. Sorting puts energy first and then compares words
// from word 0, so {0,1} goes before {1,0} because word 0 is 0 against 1.
TEST(ExhaustiveCollector, SortComparesWordsFromWordZeroAndKeepsTimes) {
  SearchFixture<int32_t, int64_t> f(empty_model(70));
  Algo& a = f.algo;
  a.topk_mode_ = true;
  a.sols_ = {{2, {1, 0}}, {2, {0, 1}}, {1, {5, 5}}};
  a.sol_tts_ = {0.5, 0.25, 0.75};
  a.sort_list();
  ASSERT_EQ(a.sols_.size(), 3u);
  EXPECT_EQ(a.sols_[0].second, (std::vector<uint64_t>{5, 5}));
  EXPECT_EQ(a.sols_[1].second, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(a.sols_[2].second, (std::vector<uint64_t>{1, 0}));
  // The times move with their entries: 0.75 belonged to energy 1, and 0.25 belonged to {0,1}.
  EXPECT_EQ(a.sol_tts_, (std::vector<double>{0.75, 0.25, 0.5}));
}

// Records every callback; the search is on the calling thread here.
struct CallbackLog {
  // Energies in the order the callback received them.
  std::vector<int64_t> energies;
  // The count is static so it spans every owner, which lets the test see that a search without an
  // owner adds no call.
  static inline int calls = 0;
  // The energy is read as int64_t, matching the energy type of the fixtures this callback is used
  // with.
  static void record(void* owner, const void* energy, const uint64_t*, double) {
    ++calls;
    static_cast<CallbackLog*>(owner)->energies.push_back(*static_cast<const int64_t*>(energy));
  }
};

class ExhaustiveCallbackTest : public ::testing::Test {
 protected:
  // Clearing the global slot keeps a callback stored by one test from firing in later tests.
  void TearDown() override { exhaustive::callback_slot().store(nullptr); }
};

TEST_F(ExhaustiveCallbackTest, CalledForImprovementsOnlyWithAnOwner) {
  std::mt19937_64 rng(16003);
  const RawModel raw = random_model(rng, 10, 2, 50, 20);
  exhaustive::callback_slot().store(&CallbackLog::record);
  CallbackLog log;
  SearchFixture<int32_t, int64_t> with_owner(raw, &log);
  with_owner.algo.search();
  ASSERT_FALSE(log.energies.empty());
  // Reversed order sorted with no duplicates means strictly decreasing energies, so the callback
  // fired only on improvements, and the last one is the final best.
  EXPECT_TRUE(std::is_sorted(log.energies.rbegin(), log.energies.rend()));
  EXPECT_EQ(std::set<int64_t>(log.energies.begin(), log.energies.end()).size(), log.energies.size());
  EXPECT_EQ(log.energies.back(), with_owner.algo.best_energy_);

  const int calls = CallbackLog::calls;
  // The same model and the same stored callback, but a null owner: the call count must not change.
  SearchFixture<int32_t, int64_t> without_owner(raw, nullptr);
  without_owner.algo.search();
  EXPECT_EQ(CallbackLog::calls, calls);
}

// The model is 5 - 3x0 - 2x1 - x2 + 4x0x1 + 2x1x2, and the all-zero start has energy 5. The regex
// admits exactly two lines, so the start prints nothing, and the improvements 2 (x0 alone) and 1
// (x0 and x2, the minimum) print in that order.
TEST(ExhaustiveCollector, DefaultLinesDecreaseAndCarryTheSign) {
  RawModel raw;
  raw.n = 3;
  raw.constant = 5;
  raw.tables = {{{{0}, -3}, {{1}, -2}, {{2}, -1}}, {{{0, 1}, 4}, {{1, 2}, 2}}};
  SearchFixture<int32_t, int64_t> f(raw);
  f.algo.enable_default_callback_ = true;
  ::testing::internal::CaptureStdout();
  f.algo.search();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // TTS is printed with exactly three decimals.
  EXPECT_THAT(out, ::testing::MatchesRegex("TTS = [0-9]+\\.[0-9]{3}s Energy = 2\nTTS = [0-9]+\\.[0-9]{3}s Energy = 1\n"));

  // Moving the constant from 5 to -7 shifts every energy by -12, so the minimum 1 becomes -11. The
  // 128-bit energy type checks negative printing.
  raw.constant = -7;
  SearchFixture<int64_t, __int128> g(raw);
  g.algo.enable_default_callback_ = true;
  ::testing::internal::CaptureStdout();
  g.algo.search();
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::EndsWith("s Energy = -11\n"));
}

// The lowest __int128 has no positive counterpart in the type, so printing it tests the decimal
// conversion at its edge, -2^127.
TEST(ExhaustiveCollector, TheSmallest128BitEnergyPrintsInDecimal) {
  SearchFixture<int64_t, __int128> f(empty_model(1));
  f.algo.enable_default_callback_ = true;
  const uint64_t word = 1;
  ::testing::internal::CaptureStdout();
  f.algo.collect(IntTraits<__int128>::kMin, &word, 1);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::EndsWith("s Energy = -170141183460469231731687303715884105728\n"));
}

TEST(ExhaustiveSearch, VerboseProgressRisesToTheWholeSpace) {
  // Flips reach the total in batches of 1000, so every chunk of a model
  // this size hands over most of its flips.
  std::mt19937_64 rng(16012);
  // Twenty variables is above the 16 that the other tests treat as unchunked, so progress comes
  // from chunk workers.
  SearchFixture<int32_t, int64_t> f(random_model(rng, 20, 2, 9, 20));
  f.algo.verbose_ = true;
  ::testing::internal::CaptureStdout();
  f.algo.search();
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::vector<double> shown;
  // Each report spans "Progress: " to "%\r". The offset 10 skips the label's ten characters.
  for (size_t at = out.find("Progress: "); at != std::string::npos; at = out.find("Progress: ", at + 1)) {
    const size_t end = out.find("%\r", at);
    ASSERT_NE(end, std::string::npos);
    shown.push_back(std::stod(out.substr(at + 10, end - at - 10)));
  }
  ASSERT_GT(shown.size(), 10u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  // The final figure may stay short of 100 because chunks hand over flips only in batches, but it
  // must not pass 100.
  EXPECT_GT(shown.back(), 90.0);
  EXPECT_LE(shown.back(), 100.0);
}

template <class V>
class ExhaustiveSearchTest : public ::testing::Test {};
TYPED_TEST_SUITE(ExhaustiveSearchTest, FixedVariants, VariantNames);

// Checks the result of every mode of one model against the evaluator.
template <class C, class E>
void check_all_modes(const RawModel& raw, uint64_t k) {
  // MaskModel is the independent evaluator. sorted_all lists (energy, word) for every assignment
  // in sorted order, so its front holds the optimum.
  const MaskModel mm(raw);
  const auto all = mm.sorted_all<E>();
  const E optimum = all.front().first;
  const E zero_energy = mm.energy_as<E>(0);
  // Above 16 variables the search splits into 256 chunks and counts each as a branch; otherwise it
  // counts none.
  const bool chunked = raw.n > 16;
  {
    SCOPED_TRACE("best only");
    SearchFixture<C, E> f(raw);
    f.algo.search();
    EXPECT_EQ(f.algo.best_energy_, optimum);
    EXPECT_EQ(mm.energy_as<E>(word0(f.algo.best_bits_)), optimum);
    EXPECT_TRUE(f.algo.sols_.empty());
    // When the all-zero start is already optimal, the tie rule keeps it: word 0, found at time 0.
    if (zero_energy == optimum) {
      EXPECT_EQ(word0(f.algo.best_bits_), 0u);
      EXPECT_EQ(f.algo.best_tts_, 0.0);
    }
    EXPECT_EQ(f.algo.cpu_branches_.load(), chunked ? 256u : 0u);
    EXPECT_EQ(f.algo.total_branches_, chunked ? 256u : 0u);
  }
  {
    SCOPED_TRACE("best-energy list");
    SearchFixture<C, E> f(raw);
    f.algo.best_energy_sols_ = true;
    f.algo.search();
    f.algo.sort_list();
    std::vector<std::pair<E, uint64_t>> got;
    for (const auto& [e, w] : f.algo.sols_) got.emplace_back(e, word0(w));
    std::vector<std::pair<E, uint64_t>> want;
    for (const auto& p : all) {
      // want keeps the evaluator's order, so the sorted best-energy list must match every optimal
      // entry in the same order.
      if (p.first == optimum) want.push_back(p);
    }
    EXPECT_EQ(got, want);
  }
  {
    SCOPED_TRACE("top-k");
    SearchFixture<C, E> f(raw);
    f.algo.search_topk(k);
    // k = 0 keeps every assignment; otherwise the list holds min(k, 2^n) entries.
    const size_t expected = k == 0 ? all.size() : std::min<size_t>(k, all.size());
    ASSERT_EQ(f.algo.sols_.size(), expected);
    std::set<uint64_t> words;
    for (size_t i = 0; i < expected; ++i) {
      const uint64_t w = word0(f.algo.sols_[i].second);
      EXPECT_EQ(f.algo.sols_[i].first, all[i].first) << i;
      EXPECT_EQ(mm.energy_as<E>(w), all[i].first) << i;
      words.insert(w);
      // Which of several equal energies fill the last places depends on the
      // visiting order; with every solution kept the list is exact.
      if (k == 0) {
        EXPECT_EQ(w, all[i].second) << i;
      }
    }
    // Distinct words prove that no assignment was reported twice.
    EXPECT_EQ(words.size(), expected);
  }
}

TYPED_TEST(ExhaustiveSearchTest, AllModesMatchTheEvaluator) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16004;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int trial = 0; trial < 16; ++trial) {
    // n may be 0, a model with a single assignment. limit_model is given at least 2 variables.
    const uint32_t n = static_cast<uint32_t>(rng() % 13);
    const uint32_t degrees = static_cast<uint32_t>(rng() % 5);
    // Small coefficients make ties, and so the tie rules, common.
    const RawModel raw = trial % 4 == 3 ? limit_model<C, E>(rng, std::max(n, 2u), 3, 6, trial % 8 == 3)
                                        : random_model(rng, n, degrees, trial % 2 ? 3 : 1000, 10);
    SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(raw.n));
    // Every third trial keeps every solution (k = 0); the rest use k from 1 to 10.
    check_all_modes<C, E>(raw, trial % 3 == 0 ? 0 : 1 + rng() % 10);
  }
}

TYPED_TEST(ExhaustiveSearchTest, ChunkedSearchMatchesTheEvaluator) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  const uint64_t seed = 16005;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // Seventeen variables take the chunked path, with 256 chunks.
  const RawModel raw = limit_model<C, E>(rng, 17, 3, 12, false);
  check_all_modes<C, E>(raw, 5);
}

TEST(ExhaustiveSearch, EveryAssignmentOnceAtTheSplitSizes) {
  // 16 is the largest unchunked size and 17 the smallest chunked one, so both sides of the split
  // are covered.
  for (uint32_t n : {1u, 16u, 17u}) {
    SCOPED_TRACE("n " + std::to_string(n));
    std::mt19937_64 rng(16006 + n);
    const RawModel raw = random_model(rng, n, 4, 9, 12);
    SearchFixture<int32_t, int64_t> f(raw);
    // With no k set, top-k mode keeps every report, as the size check below requires.
    f.algo.topk_mode_ = true;
    f.algo.search();
    ASSERT_EQ(f.algo.sols_.size(), size_t{1} << n);
    // The calling thread reports its start first; chunked searches report
    // in whatever order their threads run.
    if (n <= 16) EXPECT_EQ(word0(f.algo.sols_[0].second), 0u);
    // Marking each word as seen fails on a repeat. With 2^n entries all distinct, every assignment
    // appears exactly once.
    std::vector<bool> seen(size_t{1} << n, false);
    const MaskModel mm(raw);
    for (const auto& [e, w] : f.algo.sols_) {
      ASSERT_FALSE(seen[word0(w)]) << word0(w);
      seen[word0(w)] = true;
      ASSERT_EQ(e, mm.energy_as<int64_t>(word0(w)));
    }
  }
}

TEST(ExhaustiveSearch, TheAllZeroStartKeepsEveryTieOnThreads) {
  // Every coefficient 0: all assignments tie with the start.
  std::mt19937_64 rng(16013);
  RawModel raw = random_model(rng, 18, 3, 9, 20);
  // With every coefficient 0, each energy equals this constant.
  raw.constant = -3;
  for (auto& table : raw.tables) {
    for (auto& t : table) t.coeff = 0;
  }
  {
    SearchFixture<int16_t, int32_t> f(raw);
    f.algo.search();
    EXPECT_EQ(f.algo.best_energy_, -3);
    EXPECT_EQ(word0(f.algo.best_bits_), 0u);
    EXPECT_EQ(f.algo.best_tts_, 0.0);
  }
  {
    SCOPED_TRACE("the best-energy list holds every assignment in word order");
    SearchFixture<int16_t, int32_t> f(raw);
    f.algo.best_energy_sols_ = true;
    f.algo.search();
    f.algo.sort_list();
    ASSERT_EQ(f.algo.sols_.size(), size_t{1} << 18);
    // After sorting, equal energies order by word, so entry a must hold word a.
    for (uint64_t a = 0; a < (uint64_t{1} << 18); ++a) ASSERT_EQ(word0(f.algo.sols_[a].second), a);
    EXPECT_EQ(word0(f.algo.best_bits_), 0u);
    EXPECT_EQ(f.algo.best_tts_, 0.0);
  }
}

TEST(ExhaustiveSearch, ChunkStatesFixTheLastPositionsByGrayCode) {
  std::mt19937_64 rng(16007);
  const RawModel raw = random_model(rng, 17, 2, 9, 30);
  SearchFixture<int32_t, int64_t> f(raw);
  exhaustive::SolDelta<int32_t, int64_t> base(f.dm, f.algo, f.algo.var_order_);
  std::vector<exhaustive::SolDelta<int32_t, int64_t>> chunks{base};
  // Starting from a list that holds only the base state, 17 variables yield 2^8 = 256 chunk
  // states. Chunk c sets bit i of its Gray code at order position 16 - i; for example, c = 3 has
  // Gray code 2, which sets position 15 only.
  f.algo.build_chunk_states(base, 9, chunks);
  ASSERT_EQ(chunks.size(), 256u);
  for (uint32_t c = 0; c < 256; ++c) {
    const uint32_t gray = c ^ (c >> 1);
    uint64_t want = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      if ((gray >> i) & 1) want |= uint64_t{1} << f.algo.var_order_[16 - i];
    }
    EXPECT_EQ(word0(chunks[c].bits_), want) << c;
  }
}

TEST(ExhaustiveSearch, TargetStopsTheBestOnlySearch) {
  std::mt19937_64 rng(16008);
  // n = 12 runs unchunked and n = 18 runs chunked.
  for (uint32_t n : {12u, 18u}) {
    SCOPED_TRACE("n " + std::to_string(n));
    RawModel raw = random_model(rng, n, 2, 50, 40);
    const MaskModel mm(raw);
    const auto all = mm.sorted_all<int64_t>();
    const int64_t zero = mm.energy_as<int64_t>(0);
    // The optimum must lie below the start, or a target at the start energy would not differ from
    // a full search.
    ASSERT_LT(all.front().first, zero);
    {
      SCOPED_TRACE("target at the start energy: the start is kept");
      SearchFixture<int32_t, int64_t> f(raw);
      f.algo.target_ = zero;
      f.algo.has_target_ = true;
      f.algo.search();
      EXPECT_EQ(f.algo.best_energy_, zero);
      EXPECT_EQ(word0(f.algo.best_bits_), 0u);
      if (n <= 16) {
        // An unchunked search stops before its first flip once the start meets the target.
        EXPECT_EQ(f.algo.flip_total_.load(), 0u);
      }
    }
    {
      SCOPED_TRACE("target between: the search ends at or below it");
      // The target sits at the first percentile of the sorted energies. The search may stop at any
      // assignment at or below it.
      const int64_t target = all[all.size() / 100].first;
      SearchFixture<int32_t, int64_t> f(raw);
      f.algo.target_ = target;
      f.algo.has_target_ = true;
      f.algo.search();
      EXPECT_LE(f.algo.best_energy_, target);
      EXPECT_EQ(mm.energy_as<int64_t>(word0(f.algo.best_bits_)), f.algo.best_energy_);
    }
    {
      SCOPED_TRACE("list modes ignore the target");
      SearchFixture<int32_t, int64_t> f(raw);
      f.algo.target_ = zero;
      f.algo.has_target_ = true;
      // The list modes still run to the end, so the top 3 and the best are the true optimum.
      f.algo.search_topk(3);
      ASSERT_EQ(f.algo.sols_.size(), 3u);
      EXPECT_EQ(f.algo.sols_[0].first, all[0].first);
      EXPECT_EQ(f.algo.best_energy_, all[0].first);
    }
  }
}

// 72 to 80 variables: the inner walks of the 256 chunks cover 64 to 72
// positions, and a target that the walk reaches early ends the search with
// the planted optimum (in chunk 0, or in chunk 1, which fixes the order's
// last position).
TYPED_TEST(ExhaustiveSearchTest, ATargetReachedEarlyEndsASearchOfManyVariables) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  struct Case {
    uint32_t n;
    uint32_t planted;  // variables 0 ... planted-1 at positions 0 ... planted-1
    bool in_last;      // the order's last variable too: chunk 1
    unsigned threads;
  };
  const Case cases[] = {{72, 10, false, 1}, {73, 9, false, 4}, {76, 8, true, 3}, {80, 12, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n));
    const PlantedModel p = planted_model(c.n, c.planted, c.in_last);
    SearchFixture<C, E> f(p.raw);
    // These checks confirm that the order places the planted variables first and n-2 last, which
    // fixes the chunk that holds the planted optimum.
    for (uint32_t v = 0; v < c.planted; ++v) ASSERT_EQ(f.algo.var_order_[v], v);
    ASSERT_EQ(f.algo.var_order_.back(), c.n - 2);
    f.algo.thread_count_ = c.threads;
    f.algo.target_ = E(p.energy);
    f.algo.has_target_ = true;
    f.algo.search();
    EXPECT_EQ(f.algo.best_energy_, E(p.energy));
    EXPECT_EQ(f.algo.best_bits_, p.words);
    // The branch total stays 256 however early the target ends the search.
    EXPECT_EQ(f.algo.total_branches_, 256u);
  }
}

// An exception thrown from the callback must cross from a worker thread back to the caller of the
// search.
void throwing_callback(void*, const void*, const uint64_t*, double) { throw std::runtime_error("callback failed"); }

TEST_F(ExhaustiveCallbackTest, AWorkerFailureReachesTheCaller) {
  std::mt19937_64 rng(16009);
  exhaustive::callback_slot().store(&throwing_callback);
  int owner = 0;
  // With 10 variables the search runs on the calling thread; with 17 it runs on chunk workers. A
  // non-null owner is passed so the callback is invoked.
  for (uint32_t n : {10u, 17u}) {
    SCOPED_TRACE("n " + std::to_string(n));
    const RawModel raw = random_model(rng, n, 2, 50, 30);
    for (bool all : {false, true}) {
      SearchFixture<int32_t, int64_t> f(raw, &owner);
      EXPECT_THROW(all ? f.algo.search_topk(0) : f.algo.search(), std::runtime_error);
    }
  }
}

}  // namespace
}  // namespace vexo::testing_support
