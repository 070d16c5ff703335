// Target generation with seeded generators: modes by strategy, kinds from
// the slot and the choice list (histograms over thousands of targets), the
// hint budget, the operators (best, frequency sample, term repair, the
// crossovers, which never wait on a second slot), the bit operations with
// n = 70, the sorted term list, and eight threads making targets and
// filing results at once with the progress line on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "kiln_pool_support.hpp"
#include "model_fixture.hpp"
#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/sol_pools.hpp"
#include "solvers/vexo_kiln/sorted_term_list.hpp"
#include "within_seconds.hpp"

namespace {

using namespace vexo::kiln;
using vexo::kiln::testing::FixedTimer;
using vexo::kiln::testing::Result;
using vexo::kiln::testing::ThreadVarsScope;
using vexo::testing_support::RawModel;
using vexo::testing_support::Tables;
using Pool = SolPool<int32_t, int64_t>;
using Pools = SolPools<int32_t, int64_t>;
using Vars = GlobalVars<int32_t, int64_t>;
using Model = vexo::DeltaModel<int32_t, int64_t>;

// A model, its search state and the thread's timer and settings.
struct Search {
  // The members initialise in declaration order: raw_ before tables, tables before the model that
  // takes pointers into its arrays, and the model before the vars built from it. Strategy reaches
  // both the vars and the thread settings.
  explicit Search(RawModel raw, uint32_t strategy = 2, uint32_t devices = 1, uint32_t pools_per_device = 1)
      : raw_(std::move(raw)), tables(raw_),
        model(tables.n, static_cast<uint32_t>(raw_.tables.size()), &tables.constant, tables.counts.data(),
              tables.lits.data(), tables.coeffs.data()),
        vars(std::make_shared<Vars>(nullptr, model, devices, pools_per_device, strategy)),
        scope(vars), timer_scope(clock.timer), settings(10, 100, 0, strategy) {}

  RawModel raw_;
  Tables<int32_t, int64_t> tables;
  Model model;
  std::shared_ptr<Vars> vars;
  GlobalVarsScope<int32_t, int64_t> scope;
  FixedTimer clock;
  HostTimerScope timer_scope;
  ThreadVarsScope<int32_t, int64_t> settings;
};

// One term per variable with coefficient 1, all in table 0, which holds the single-literal terms;
// quadratic_model puts its two-literal term in table 1.
RawModel plain_model(uint32_t n) {
  RawModel m;
  m.n = n;
  m.tables.resize(1);
  for (uint32_t v = 0; v < n; ++v) m.tables[0].push_back({{v}, 1});
  return m;
}

void seed(uint32_t k) {
  // The seed is printed, so a failing run's captured output shows which seed reproduces it.
  std::printf("seed %u\n", k);
  vexo::seed_thread_rng_for_testing(k, 0x5EED);
}

void fill_slot(Pools& pools, uint32_t g, uint32_t phase, GAType kind, std::vector<uint64_t> words, int count = 5,
               uint32_t mode = 0) {
  // Energies run from -10 upward with id i; XOR with i shifted to bit 40 keeps the words distinct,
  // and i = 0 leaves the given words unchanged.
  for (int i = 0; i < count; ++i) {
    Result<int64_t> r(-10 + i, words, phase, 0.0, 0, kind, static_cast<uint64_t>(i));
    r.record.mode = mode;
    r.words[0] ^= static_cast<uint64_t>(i) << 40;  // distinct solutions
    pools.insert_solpool(g, r.view());
  }
}

// How many of `targets` new targets for pool g are of `kind`.
int count_kind(Pools& pools, uint32_t g, GAType kind, int targets) {
  int made = 0;
  // The second argument of generate_target is the slot index.
  for (int i = 0; i < targets; ++i) made += pools.generate_target(g, 0).attr.ga_type == kind;
  return made;
}

TEST(TargetGeneration, ModesFollowTheStrategy) {
  for (uint32_t strategy : {0u, 1u}) {
    SCOPED_TRACE(strategy);
    Search s(plain_model(70), strategy);
    Pools pools(1, 70, Pool(70));
    // The parents carry the opposite mode, so the target's mode must come from the strategy rather
    // than from the slot's records.
    fill_slot(pools, 0, 0, GAType::Random, {0, 0}, 3, 1 - strategy);
    seed(11);
    for (uint64_t i = 1; i <= 50; ++i) {
      EXPECT_EQ(pools.generate_target(0, 0).attr.mode, strategy);
      // Each target bumps exactly one of the two counters: pos_min_count for strategy 0 and
      // cyclic_min_count for strategy 1.
      EXPECT_EQ((strategy == 0 ? pools.pos_min_count : pools.cyclic_min_count).load(), i);
    }
    EXPECT_EQ((strategy == 0 ? pools.cyclic_min_count : pools.pos_min_count).load(), 0u);
  }
}

TEST(TargetGeneration, EmptySlotMakesRandomWordsInARandomMode) {
  Search s(plain_model(70));
  Pools pools(1, 70, Pool(70));
  seed(12);
  // Copies the seeded generator state to redraw the same numbers: one draw for the mode's low bit,
  // then two 32-bit draws per word, high half first.
  vexo::Taus88 replay = vexo::detail::tls_rng.state;
  for (int i = 0; i < 20; ++i) {
    const Target t = pools.generate_target(0, 0);
    EXPECT_EQ(t.attr.ga_type, GAType::Random);
    EXPECT_EQ(t.attr.mode, replay.next() & 1);
    const uint64_t hi = replay.next();
    const uint64_t w0 = (hi << 32) | replay.next();
    const uint64_t hi1 = replay.next();
    // With n = 70, word 1 keeps only variables 64 to 69, which is six bits, hence the mask 0x3F.
    const uint64_t w1 = ((hi1 << 32) | replay.next()) & 0x3F;
    EXPECT_EQ(t.words.words(), (std::vector<uint64_t>{w0, w1}));
  }
  // Index 1 of ga_type_counts is the Random counter, and it is bumped for every empty-slot target.
  EXPECT_EQ(pools.ga_type_counts[1].load(), 20u);
}

TEST(TargetGeneration, RecordTakesTheTimersPhaseAndHalfWhileTheSlotComesFromTheArgument) {
  Search s(plain_model(8));
  Pools pools(1, 8, Pool(8));
  fill_slot(pools, 0, 3, GAType::Best, {0x0F});
  s.clock.at(1.0);
  s.clock.timer.phase();  // phase 1
  // 1.6 s falls in the second half of phase 1, which starts at 1.0 s, so half is 1 while the slot
  // stays 3 from the argument.
  s.clock.at(1.6);
  seed(13);
  const uint64_t before = HostToDeviceAttr::id_counter_.load();
  const Target t = pools.generate_target(0, 3);
  EXPECT_EQ(t.attr.phase, 1u);
  EXPECT_EQ(t.attr.half, 1);
  EXPECT_GE(t.attr.id, before);
  EXPECT_EQ(t.attr.reserved, 0);
}

TEST(TargetGeneration, InitAndUnlistedKindsDrawUniformlyFromTheChoiceList) {
  // Only a faulty kernel reports a code without an operator; it is drawn
  // for like Init rather than failing the host thread.
  for (GAType slot_kind : {GAType::Init, static_cast<GAType>(200), GAType::Void}) {
    SCOPED_TRACE(static_cast<int>(slot_kind));
    Search s(plain_model(70));
    Pools pools(1, 70, Pool(70));
    fill_slot(pools, 0, 0, slot_kind, {1, 2});
    seed(14);
    std::map<GAType, int> histogram;
    // 9000 targets over the eight kinds in the choice list give 1125 each; histogram size 8 shows
    // that no other kind is ever produced.
    for (int i = 0; i < 9000; ++i) ++histogram[pools.generate_target(0, 0).attr.ga_type];
    ASSERT_EQ(histogram.size(), 8u);
    for (GAType kind : kGATypeChoices) {
      SCOPED_TRACE(ga_type_name(kind));
      EXPECT_GT(histogram[kind], 950);  // 1125 expected
      EXPECT_LT(histogram[kind], 1300);
    }
  }
}

TEST(TargetGeneration, MutationsAndCrossoversClearTheBitsAboveTheLastVariable) {
  for (GAType kind : {GAType::Mutation, GAType::PopCountMutation, GAType::CrossOver, GAType::XCrossOver}) {
    SCOPED_TRACE(ga_type_name(kind));
    Search s(plain_model(70));
    Pools pools(1, 70, Pool(70));
    // Word 1 sets all 64 bits, including 58 past variable 69, so any operator that copies it must
    // mask it back to six bits.
    fill_slot(pools, 0, 0, kind, {0x5555, ~uint64_t{0}});  // a parent with bits set past variable 69
    seed(25);
    for (int i = 0; i < 200; ++i) {
      const Target t = pools.generate_target(0, 0);
      // Only targets of the slot's own kind are checked; targets drawn from the choice list are
      // skipped.
      if (t.attr.ga_type == kind) EXPECT_EQ(t.words.words()[1] >> 6, 0u);
    }
  }
}

TEST(TargetGeneration, SlotKindsAreRepeatedNineteenTimesInTwenty) {
  Search s(plain_model(70));
  Pools pools(1, 70, Pool(70));
  fill_slot(pools, 0, 0, GAType::Mutation, {1, 2});
  seed(15);
  // Targets drawn from the choice list also count when they come out as Mutation, which is why the
  // existing comment adds 1/160, that is 1/20 times 1/8.
  const int mutations = count_kind(pools, 0, GAType::Mutation, 4000);
  EXPECT_GT(mutations, 3750);  // 19/20 + 1/160 of 4000 = 3825
  EXPECT_LT(mutations, 3900);
}

TEST(TargetGeneration, HintBudgetMakesAboutOneTargetInNineAHintUntilItIsSpent) {
  Search s(plain_model(70));
  Pools pools(1, 70, Pool(70));
  fill_slot(pools, 0, 0, GAType::Random, {1, 2});
  {
    // The hint fields are set under hint_mutex, the same lock the concurrency test takes.
    std::lock_guard<std::mutex> lock(s.vars->hint_mutex);
    s.vars->hint_words = {0xABCDEF, 0x2A};
    s.vars->has_hint = true;
    // A budget of 100 hints; each Hint target spends one, so the counter ends at 0 and
    // ga_type_counts[7], the Hint counter, reaches 100.
    s.vars->hint_counter.store(100);
  }
  seed(16);
  int hints = 0;
  int last_hint = 0;
  for (int i = 1; i <= 3000; ++i) {
    const Target t = pools.generate_target(0, 0);
    if (t.attr.ga_type == GAType::Hint) {
      ++hints;
      last_hint = i;
      // Every hint target copies the hint words exactly, including word 1.
      EXPECT_EQ(t.words.words(), (std::vector<uint64_t>{0xABCDEF, 0x2A}));
    }
  }
  EXPECT_EQ(hints, 100);
  EXPECT_EQ(s.vars->hint_counter.load(), 0);
  EXPECT_EQ(pools.ga_type_counts[7].load(), 100u);
  EXPECT_GT(last_hint, 700);  // about 900 targets for 100 hints
  EXPECT_LT(last_hint, 1200);
}

TEST(TargetGeneration, BestTakesTheSlotsBestThenTheSearchsBestInTheSecondHalf) {
  Search s(plain_model(8));
  Pools pools(1, 8, Pool(8));
  fill_slot(pools, 0, 0, GAType::Best, {0x0F}, 1);  // slot best: 0x0F at -10
  // The top pool's best, 0xF0 at -20, is better than the slot's -10, so which one Best picks shows
  // which source was used.
  pools.top().insert_from_host(-20, std::vector<uint64_t>{0xF0}.data(), 1, 0.0);
  seed(17);
  const auto best_words = [&](GAType want) {
    // Keeps generating until a Best target appears, since the kind is drawn at random.
    for (;;) {
      const Target t = pools.generate_target(0, 0);
      if (t.attr.ga_type == want) return t.words.words()[0];
    }
  };
  EXPECT_EQ(best_words(GAType::Best), 0x0Fu);
  // At 0.5 s the second half of phase 0 begins, and Best switches from the slot's best to the top
  // pool's best.
  s.clock.at(0.5);  // second half of phase 0
  EXPECT_EQ(best_words(GAType::Best), 0xF0u);
  // A published CPU best at -30 beats the top pool's -20 and is taken instead.
  auto cpu = std::make_shared<BestSolTracker<int64_t>>(8, -30, std::vector<uint64_t>{0x3C}, 0.0);
  PublishedCpuBestScope<int64_t> published(cpu);
  EXPECT_EQ(best_words(GAType::Best), 0x3Cu);
}

TEST(TargetGeneration, FrequencySampleFollowsThePoolsSamples) {
  Search s(plain_model(8));
  Pools pools(1, 8, Pool(8));
  // All five parents set only variable 3, so frequency sampling gives variable 3 every time and
  // never sets the other seven.
  fill_slot(pools, 0, 0, GAType::FreqSample, {0x08});  // every sample has variable 3 only
  seed(18);
  int samples = 0;
  for (int i = 0; i < 1200; ++i) {
    const Target t = pools.generate_target(0, 0);
    if (t.attr.ga_type != GAType::FreqSample) continue;
    ++samples;
    EXPECT_EQ(t.words.words()[0], 0x08u);
  }
  // With the slot kind repeated 19 times in 20, well over 1000 of the 1200 targets are expected to
  // be frequency samples.
  EXPECT_GT(samples, 1000);
}

// Four variables: x3 alone with coefficient 1, and the product x0 x1 with coefficient -5.
RawModel quadratic_model() {
  RawModel m;
  m.n = 4;
  m.tables.resize(2);
  m.tables[0].push_back({{3}, 1});
  m.tables[1].push_back({{0, 1}, -5});
  return m;
}

TEST(TargetGeneration, TermRepairMakesTheMostRewardingTermTrueAndLeavesLinearModelsAlone) {
  struct Case {
    const char* name;
    RawModel model;
    uint64_t expected;
  } cases[] = {{"linear only", plain_model(4), 0x8}, {"x0 x1 at -5", quadratic_model(), 0xB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search s(c.model);
    // The fourth constructor argument supplies the term list that term repair uses.
    Pools pools(1, 4, Pool(4), SortedTermList<int32_t>(s.model));
    fill_slot(pools, 0, 0, GAType::TermGuided, {0x8}, 1);
    seed(19);
    int made = 0;
    for (int i = 0; i < 300; ++i) {
      const Target t = pools.generate_target(0, 0);
      if (t.attr.ga_type != GAType::TermGuided) continue;
      ++made;
      EXPECT_EQ(t.words.words()[0], c.expected);
    }
    EXPECT_GT(made, 200);
  }
}

using vexo::testing_support::within_seconds;
// The message within_seconds reports if the body has not finished after 30 s.
constexpr const char* kLockWait = "a lock is waited on for ever";

TEST(TargetGeneration, CrossOverWithOnePoolInAllReusesTheHeldSlot) {
  within_seconds(30, kLockWait, [] {
    Search s(plain_model(70));
    // With a single pool, a crossover's second parent can only come from the slot already being
    // used; the 30 s guard turns a blocking wait into a failure.
    Pools pools(1, 70, Pool(70));
    fill_slot(pools, 0, 0, GAType::XCrossOver, {0x123, 0x3F});
    seed(20);
    EXPECT_GT(count_kind(pools, 0, GAType::XCrossOver, 500), 400);
  });
}

TEST(TargetGeneration, CrossOverWithABusyNeighbourSlotFallsBackInsteadOfWaiting) {
  within_seconds(30, kLockWait, [] {
    Search s(plain_model(70), 2, 2, 1);
    Pools pools(2, 70, Pool(70));
    fill_slot(pools, 1, 0, GAType::XCrossOver, {0x123, 0x3F});
    fill_slot(pools, 0, 0, GAType::Random, {0x456, 0x1});
    // The guard holds pool 0's slot until the lambda ends, so every one of the 200 targets for
    // pool 1 is made while that slot is busy.
    std::lock_guard<std::mutex> busy(pools.slot(0, 0).mutex());  // another device holds pool 0's slot
    seed(21);
    for (int i = 0; i < 200; ++i) pools.generate_target(1, 0);
    // More than 150 of the 200 targets are counted at index 6, the kind generation falls back to
    // instead of waiting.
    EXPECT_GT(pools.ga_type_counts[6].load(), 150u);
  });
}

TEST(BitArrayView, RandomWordsLeaveTheBitsAboveTheLastVariableClear) {
  seed(22);
  for (int i = 0; i < 200; ++i) {
    BitArray a(70);
    // random() fills whole words, yet it leaves bits 6 to 63 of word 1 clear, above variable 69.
    a.view().random();
    EXPECT_EQ(a.words()[1] >> 6, 0u);
  }
}

TEST(BitArrayView, CrossoverComplementsWhereTheMaskIsSetAndOrsElsewhere) {
  const std::vector<uint64_t> a0 = {0x00FF00FF00FF00FFull, 0x2A};
  const std::vector<uint64_t> b0 = {0x0F0F0F0F0F0F0F0Full, 0x15};
  seed(23);
  vexo::Taus88 replay = vexo::detail::tls_rng.state;
  BitArray a(70, a0.data());
  BitArray b(70, b0.data());
  a.view().crossover(b.view());
  for (int i = 0; i < 2; ++i) {
    // The mask for each word comes from two 32-bit draws, high half first, as in the empty-slot
    // test.
    const uint64_t hi = replay.next();
    const uint64_t h = (hi << 32) | replay.next();
    // Where the mask bit is 1, a's bit is complemented; where it is 0, b's bit is ORed in.
    uint64_t expected = (a0[i] ^ h) | (b0[i] & ~h);
    if (i == 1) expected &= 0x3F;  // variables 64 ... 69 only
    EXPECT_EQ(a.words()[i], expected);
  }
  // A generator stuck at 0 gives the mask 0: the bitwise OR of the parents.
  vexo::detail::tls_rng.state = vexo::Taus88{0, 0, 0};
  BitArray c(70, a0.data());
  c.view().crossover(b.view());
  EXPECT_EQ(c.words(), (std::vector<uint64_t>{a0[0] | b0[0], (a0[1] | b0[1]) & 0x3F}));
  // Reseeds so the stuck generator state does not reach later tests on this thread.
  seed(24);
}

TEST(BitArrayView, FlipsOfTheOneVariableCancelInPairs) {
  BitArray a(1);
  // With one variable every flip hits variable 0, so an even count cancels out and an odd count
  // sets it.
  a.view().random_flip(2);
  EXPECT_EQ(a.words()[0], 0u);
  a.view().random_flip(3);
  EXPECT_EQ(a.words()[0], 1u);
  BitArray none(0);
  // With zero variables the flips change nothing, and the text is empty.
  none.view().random_flip(5);
  EXPECT_EQ(none.view().text(), "");
}

TEST(SortedTermList, TryApplyAndIsUnsatisfiedOnX0AndNotX1) {
  RawModel m;
  m.n = 3;
  m.tables.resize(2);
  // One two-literal term, x0 and not x1, with coefficient -4; it yields one reference per literal,
  // told apart by position.
  m.tables[1].push_back({{0, 1 | vexo::kNegatedBit}, -4});
  Tables<int32_t, int64_t> t(m);
  Model model(3, 2, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  SortedTermList<int32_t> list(model);
  ASSERT_EQ(list.refs().size(), 2u);
  // The order of the two references is not relied on; each is picked by its position.
  const TermRef x0 = list.refs()[0].position == 0 ? list.refs()[0] : list.refs()[1];
  const TermRef not_x1 = list.refs()[0].position == 1 ? list.refs()[0] : list.refs()[1];
  struct Case {
    const char* name;
    std::vector<int8_t> fixed;
    bool applied;
    uint64_t words;
  } cases[] = {{"x0 fixed to 0", {0, -1, -1}, false, 0x4},
               {"x1 fixed to 1", {-1, 1, -1}, false, 0x4},
               {"free", {-1, -1, -1}, true, 0x5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting word 0x6 has x1 and x2 set, so applying x0's term must set x0 and clear x1 to make
    // the term true.
    uint64_t w = 0x4 | 0x2;  // x1 = 1, x2 = 1
    BitArrayView view(&w, 3);
    // In fixed, -1 marks a free variable and 0 or 1 a value already fixed; a conflict with the
    // term makes try_apply fail.
    std::vector<int8_t> fixed = c.fixed;
    EXPECT_EQ(list.try_apply(x0, view, fixed), c.applied);
    if (c.applied) {
      EXPECT_EQ(w, c.words);
      // A successful apply records x0 as 1 and x1 as 0, leaves x2 free, and changes the word to
      // 0x5.
      EXPECT_EQ(fixed, (std::vector<int8_t>{1, 0, -1}));
    } else {
      // A failed apply changes neither the word nor the fixed values.
      EXPECT_EQ(w, 0x6u);
      EXPECT_EQ(fixed, c.fixed);
    }
  }
  // The referenced literal's sign is not looked at: variable 1 at 0 counts
  // as unsatisfied even though the literal is negated.
  uint64_t w = 0x1;
  EXPECT_TRUE(list.is_unsatisfied(not_x1, BitArrayView(&w, 3)));
  w = 0x3;
  // x1 = 1 makes not x1 false, so the term is unsatisfied through x0's reference; with 0x1 both
  // literals hold and it is satisfied.
  EXPECT_TRUE(list.is_unsatisfied(x0, BitArrayView(&w, 3)));
  w = 0x1;
  EXPECT_FALSE(list.is_unsatisfied(x0, BitArrayView(&w, 3)));
}

TEST(SortedTermList, KeysAreTheCoefficientsNegatedForNegatedLiteralsInAscendingOrder) {
  RawModel m;
  m.n = 4;
  m.tables.resize(3);
  m.tables[1].push_back({{0, 1}, -32768});  // the smallest 16-bit coefficient
  m.tables[1].push_back({{2, 3 | vexo::kNegatedBit}, 5});
  m.tables[2].push_back({{0, 2 | vexo::kNegatedBit, 3}, -7});
  // 16-bit coefficients, so -32768 is the type's minimum; both of its literals are unnegated, so
  // that key is never negated.
  Tables<int16_t, int32_t> t(m);
  vexo::DeltaModel<int16_t, int32_t> model(4, 3, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  SortedTermList<int16_t> list(model);
  // Two, two and three literals give seven references.
  ASSERT_EQ(list.refs().size(), 7u);
  std::vector<std::pair<uint32_t, int>> order;  // (degree, position)
  for (const TermRef& r : list.refs()) order.push_back({list.groups()[r.group].degree, r.position});
  // Keys: -32768 twice, -7 twice, -5 (!x3), 5 (x2), 7 (!x2 of the cubic).
  EXPECT_EQ(order[0].first, 2u);
  EXPECT_EQ(order[1].first, 2u);
  EXPECT_EQ(order[2].first, 3u);
  EXPECT_EQ(order[3].first, 3u);
  // The cubic's position 1 is the negated x2, whose key is +7, so it sorts last rather than among
  // the -7 keys.
  EXPECT_NE(order[2].second, 1);
  EXPECT_NE(order[3].second, 1);
  EXPECT_EQ(order[4], (std::pair<uint32_t, int>{2, 1}));
  EXPECT_EQ(order[5], (std::pair<uint32_t, int>{2, 0}));
  EXPECT_EQ(order[6], (std::pair<uint32_t, int>{3, 1}));
}

TEST(KilnHostConcurrency, EightThreadsMakeTargetsAndFileResultsWithTheProgressLineOn) {
  std::mt19937_64 model_rng(77);
  const RawModel raw = vexo::testing_support::random_model(model_rng, 70, 3, 5, 20);
  Tables<int32_t, int64_t> t(raw);
  Model model(70, 3, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  // Eight devices with one pool each, under strategy 2.
  auto vars = std::make_shared<Vars>(nullptr, model, 8, 1, 2);
  // A shared atomic clock in nanoseconds; each thread's additions advance time for all eight
  // threads, so phases change during the run.
  auto clock_ns = std::make_shared<std::atomic<int64_t>>(0);
  HostTimer timer(0.0, 0, [clock_ns] { return clock_ns->load(); });
  Pools pools(8, 70, Pool(70), SortedTermList<int32_t>(model));
  auto cpu = std::make_shared<BestSolTracker<int64_t>>(70, 0, std::vector<uint64_t>{0, 0}, 0.0);
  PublishedCpuBestScope<int64_t> published(cpu);
  // A fresh seed each run, printed so a failure can be reproduced.
  const uint32_t base_seed = static_cast<uint32_t>(std::random_device{}());
  std::printf("seed %u\n", base_seed);
  // The latch releases all eight threads into the loop together, so generation and filing overlap
  // as much as possible.
  std::latch start(8);
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (uint32_t g = 0; g < 8; ++g) {
    threads.emplace_back([&, g] {
      // Each worker sets up the global vars, the shared timer and its thread settings in its own
      // scope.
      GlobalVarsScope<int32_t, int64_t> scope(vars);
      HostTimerScope timer_scope(timer);
      ThreadVarsScope<int32_t, int64_t> tv(10, 20, 1);
      vexo::seed_thread_rng_for_testing(base_seed + g, 0x5EED);
      std::mt19937 energies(base_seed + 100 + g);
      start.arrive_and_wait();
      for (int i = 0; i < 300; ++i) {
        clock_ns->fetch_add(20'000'000);  // 20 ms per result: phases pass by
        const Target target = pools.generate_target(g, HostTimer::instance().phase());
        // Energies are random in -100 to 99, and each result carries the target's words, phase, id
        // and kind back to its own pool.
        Result<int64_t> r(static_cast<int64_t>(energies() % 200) - 100, target.words.words(), target.attr.phase,
                          timer.seconds(), 7, target.attr.ga_type, target.attr.id);
        r.record.half = target.attr.half;
        pools.insert_solpool(g, r.view());
        // The hint is refilled every 50 results and a CPU best is offered every 40, so both shared
        // paths are hit while other threads read them.
        if (i % 50 == 0) {
          std::lock_guard<std::mutex> lock(vars->hint_mutex);
          vars->hint_words = target.words.words();
          vars->has_hint = true;
          vars->hint_counter.store(100);
        }
        if (i % 40 == 0) cpu->offer(-90 - i / 40, target.words.data());
      }
    });
  }
  for (std::thread& th : threads) th.join();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::HasSubstr(" |"));
  uint64_t kinds = 0;
  for (const auto& c : pools.ga_type_counts) kinds += c.load();
  // Every generated target is counted exactly once by kind and once by mode, giving 8 times 300
  // for each total.
  EXPECT_EQ(kinds, 8u * 300);
  EXPECT_EQ(pools.pos_min_count.load() + pools.cyclic_min_count.load(), 8u * 300);
  // The top pool stays within its capacity of 10 despite the concurrent inserts.
  EXPECT_LE(pools.top().elements().size(), 10u);
}

}  // namespace
