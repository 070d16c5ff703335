// The top pool and the phase slots: admission when full, duplicates, equal
// energies and times, capacity 1 and 0, the target stop, new-best reports
// (line, event 1, the CPU best), near-duplicate replacement, stagnation,
// frequencies and phase resets, and the text forms with the progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "kiln_pool_support.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_text.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/sol_pool.hpp"
#include "solvers/vexo_kiln/sol_pools.hpp"

namespace {

using namespace vexo::kiln;
using vexo::kiln::testing::FixedTimer;
using vexo::kiln::testing::Result;
using vexo::kiln::testing::ThreadVarsScope;
using Pool = SolPool<int32_t, int64_t>;
using Pools = SolPools<int32_t, int64_t>;

// Collects the energies in the pool's stored order, so each comparison below checks both what was
// kept and how it is sorted.
std::vector<int64_t> energies(const Pool& p) {
  std::vector<int64_t> out;
  for (const auto& el : p.elements()) out.push_back(el.energy);
  return out;
}

// One recorded callback call; words keeps only the first word, since every solution in these tests
// has one word, and stays empty when the callback gets a null word pointer.
struct Event {
  const void* owner;
  int64_t energy;
  std::vector<uint64_t> words;
  int32_t event;
  double time;
};
// A function-local static, because record_event is a plain function pointer with no context to
// write into; CallbackScope clears it.
std::vector<Event>& events() {
  static std::vector<Event> e;
  return e;
}
// The energy arrives as an untyped pointer and is read as int64_t, matching the pool's energy
// type; the return value is ignored by these tests.
double record_event(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  events().push_back({owner, *static_cast<const int64_t*>(energy), words ? std::vector<uint64_t>{words[0]} : std::vector<uint64_t>{}, event, time});
  return 0.0;
}

// Registers record_event only for the scope's lifetime and unregisters it with nullptr, so later
// tests never append to events().
struct CallbackScope {
  CallbackScope() {
    events().clear();
    register_callback(&record_event);
  }
  ~CallbackScope() { register_callback(nullptr); }
};

TEST(TopPool, AdmissionWhenFullAndAmongEqualEnergies) {
  // The first argument caps the top pool at 10 entries, as the capacity test below shows by
  // passing its capacity there.
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  struct Case {
    const char* name;
    std::vector<Result<int64_t>> before;
    Result<int64_t> offer;
    bool accepted_first;
    std::vector<int64_t> after;
  };
  std::vector<Result<int64_t>> full;
  // Ten results with energies -14 to -5 and distinct one-word solutions fill the pool to its
  // capacity of 10.
  for (int i = 0; i < 10; ++i) full.push_back(Result<int64_t>(-14 + i, {uint64_t(i)}));  // -14 ... -5
  std::vector<int64_t> full_e;
  for (int i = 0; i < 10; ++i) full_e.push_back(-14 + i);
  // Expected pool after offering -6: the worst entry, -5, is pushed out and a second -6 joins at
  // index 8, so the pool still holds ten entries.
  std::vector<int64_t> with_minus6 = full_e;
  with_minus6.pop_back();
  with_minus6.insert(with_minus6.begin() + 8, -6);
  // accepted_first is the return value, which reports a new best rather than admission: the -6
  // offer changes the pool yet returns false. An offer equal to the worst, an exact duplicate, and
  // the largest energy on an empty pool all leave the pool unchanged.
  const Case cases[] = {
      {"full, equal to the worst", full, Result<int64_t>(-5, {99}), false, full_e},
      {"full, below the worst", full, Result<int64_t>(-6, {99}), false, with_minus6},
      {"exact duplicate", {Result<int64_t>(-3, {5})}, Result<int64_t>(-3, {5}), false, {-3}},
      {"new best", {Result<int64_t>(-3, {5})}, Result<int64_t>(-4, {6}), true, {-4, -3}},
      {"largest energy is an empty record", {}, Result<int64_t>(kLargestEnergy<int64_t>, {1}), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor argument matches the variable count used elsewhere (Pool(4) prints four bits
    // in the text test); capacity comes from ThreadVarsScope.
    Pool pool(10);
    for (const auto& r : c.before) pool.insert_top_sol(r.view());
    EXPECT_EQ(pool.insert_top_sol(c.offer.view()), c.accepted_first);
    EXPECT_EQ(energies(pool), c.after);
  }
}

TEST(TopPool, EqualEnergyOrdersByTimeAndKeepsTheOlderFirstOnEqualTime) {
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  Pool pool(10);
  pool.insert_top_sol(Result<int64_t>(-3, {1}, 0, 0.5, 0, GAType::Random, 1).view());
  pool.insert_top_sol(Result<int64_t>(-3, {2}, 0, 0.5, 0, GAType::Random, 2).view());
  pool.insert_top_sol(Result<int64_t>(-3, {3}, 0, 0.25, 0, GAType::Random, 3).view());
  // All three have energy -3; id 3 has the earlier time 0.25 and goes first, then ids 1 and 2,
  // which share time 0.5 and keep their insertion order.
  std::vector<uint64_t> ids;
  for (const auto& el : pool.elements()) ids.push_back(el.id);
  EXPECT_EQ(ids, (std::vector<uint64_t>{3, 1, 2}));
}

TEST(TopPool, CapacityOneAndZeroKeepOnlyTheBest) {
  // A capacity of 0 behaves like 1: the pool always keeps the single best, refuses the worse -2,
  // and lets -4 replace -3.
  for (uint32_t capacity : {1u, 0u}) {
    SCOPED_TRACE(capacity);
    ThreadVarsScope<int32_t, int64_t> tv(capacity, 100);
    Pool pool(10);
    EXPECT_TRUE(pool.insert_top_sol(Result<int64_t>(-3, {1}).view()));
    EXPECT_FALSE(pool.insert_top_sol(Result<int64_t>(-2, {2}).view()));
    EXPECT_TRUE(pool.insert_top_sol(Result<int64_t>(-4, {3}).view()));
    EXPECT_EQ(energies(pool), (std::vector<int64_t>{-4}));
    EXPECT_TRUE(pool.head().present);
    EXPECT_EQ(pool.head().energy, -4);
  }
}

TEST(TopPool, NewBestsAreReportedInOrderAndTheTargetStopsTheSearch) {
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  // Reaching the target energy -5 stops the host timer, which the last check confirms.
  ThreadVars<int32_t, int64_t>::instance().target_energy = -5;
  FixedTimer clock;
  HostTimerScope timer(clock.timer);
  CallbackScope cb;
  int owner = 0;
  // The owner pointer given to the pool is passed back unchanged as the callback's first argument.
  Pool pool(10, &owner);
  // Turns on the printed "TTS = ... Energy = ..." line for each new best; it is switched off again
  // right after the capture so other tests print nothing.
  default_callback_flag().store(true);
  ::testing::internal::CaptureStdout();
  pool.insert_top_sol(Result<int64_t>(-3, {5}, 0, 1.5).view());
  // A worse offer produces neither a printed line nor a callback event, so both lists have exactly
  // two entries.
  pool.insert_top_sol(Result<int64_t>(-1, {6}, 0, 1.75).view());  // not a new best
  EXPECT_FALSE(clock.timer.stopped());
  pool.insert_top_sol(Result<int64_t>(-5, {7}, 0, 2.0).view());
  const std::string out = ::testing::internal::GetCapturedStdout();
  default_callback_flag().store(false);
  // Times are printed with three decimals and an "s" suffix, and the energy follows as a plain
  // integer.
  EXPECT_EQ(out, "TTS = 1.500s Energy = -3\nTTS = 2.000s Energy = -5\n");
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[0].owner, &owner);
  EXPECT_EQ(events()[0].energy, -3);
  EXPECT_EQ(events()[0].words, (std::vector<uint64_t>{5}));
  EXPECT_EQ(events()[0].event, 1);
  EXPECT_EQ(events()[0].time, 1.5);
  EXPECT_EQ(events()[1].energy, -5);
  EXPECT_TRUE(clock.timer.stopped());
}

TEST(TopPool, DeviceBestsReachTheCpuBestButHostOffersDoNot) {
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  FixedTimer clock;
  HostTimerScope timer(clock.timer);
  // The tracker starts at energy 0 with an all-zero word, so any published improvement shows as a
  // change in energy().
  auto cpu = std::make_shared<BestSolTracker<int64_t>>(10, 0, std::vector<uint64_t>{0}, 0.0);
  PublishedCpuBestScope<int64_t> published(cpu);
  Pool pool(10);
  clock.at(3.25);
  // Passing time -1.0 makes the pool stamp the entry with the timer's 3.25 and the Init kind; the
  // host offer leaves the published CPU best at 0.
  EXPECT_TRUE(pool.insert_from_host(-7, std::vector<uint64_t>{9}.data(), 1, -1.0));
  EXPECT_EQ(cpu->energy(), 0);
  EXPECT_EQ(pool.elements().front().time, 3.25);
  EXPECT_EQ(pool.elements().front().ga_type, GAType::Init);
  // An offer through insert_top_sol does reach the CPU best, which takes its energy and bits.
  EXPECT_TRUE(pool.insert_top_sol(Result<int64_t>(-8, {3}).view()));
  EXPECT_EQ(cpu->energy(), -8);
  EXPECT_EQ(cpu->bits(), (std::vector<uint64_t>{3}));
}

TEST(SolPools, NearDuplicatesAreReplacedInPlaceWithinATenthOfThePopcount) {
  // n = 100, popcount 30: threshold 3.
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  struct Case {
    uint32_t n;
    uint32_t popcount;
    uint64_t other;  // the second solution's first word; the stored one is 0
    size_t size_after;
  } cases[] = {{100, 30, 0x7, 1}, {100, 30, 0xF, 2}, {8, 4, 0x0, 1}, {8, 4, 0x1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << c.other);
    Pools pools(1, c.n, Pool(c.n));
    // Words per solution are rounded up: 100 variables need 2 words and 8 variables need 1.
    const uint32_t w = (c.n + 63) / 64;
    std::vector<uint64_t> a(w, 0), b(w, 0);
    b[0] = c.other;
    pools.insert_solpool(0, Result<int64_t>(-2, a, 0, 0.0, c.popcount, GAType::Random, 1).view());
    pools.insert_solpool(0, Result<int64_t>(-2, b, 0, 0.0, c.popcount, GAType::Mutation, 2).view());
    const auto& v = pools.slot(0, 0).elements();
    ASSERT_EQ(v.size(), c.size_after);
    EXPECT_EQ(v.front().id, 2u);  // replaced in place, or the newer one in front
    // A replacement still counts as an accepted sample, so the count is 2 in every case.
    EXPECT_EQ(pools.sample_count(0), 2u);
  }
}

TEST(SolPools, StagnationAndFrequenciesCountOnlyAcceptedResults) {
  // The second argument limits each slot to 2 entries here, so the third offer meets a full slot.
  ThreadVarsScope<int32_t, int64_t> tv(10, 2);
  Pools pools(2, 8, Pool(8));
  pools.insert_solpool(1, Result<int64_t>(-5, {0x01}).view());
  pools.insert_solpool(1, Result<int64_t>(-4, {0x03}).view());  // accepted, stays last
  // The first accepted result that is not a new slot best raises stagnation to 1; the dropped -3
  // below leaves it unchanged.
  EXPECT_EQ(pools.stagnation(1), 1u);
  pools.insert_solpool(1, Result<int64_t>(-3, {0x07}).view());  // full and worse: dropped
  EXPECT_EQ(pools.stagnation(1), 1u);
  EXPECT_EQ(pools.sample_count(1), 2u);
  // Per-variable counts over accepted samples: 0x01 and 0x03 set variable 0 twice and variable 1
  // once, and the dropped 0x07 adds nothing.
  EXPECT_EQ(pools.frequencies(1), (std::vector<uint32_t>{2, 1, 0, 0, 0, 0, 0, 0}));
  pools.insert_solpool(1, Result<int64_t>(-4, {0x10}).view());  // equal energy goes ahead of -4
  const auto& v = pools.slot(1, 0).elements();
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].bits[0], 0x10u);
  EXPECT_EQ(pools.stagnation(1), 1u);
  // A pool that never received a result reports an empty frequency vector rather than eight zeros.
  EXPECT_EQ(pools.frequencies(0), std::vector<uint32_t>{});
}

TEST(SolPools, ANewerPhaseEmptiesOnlyItsSlotAndResetsTheFrequencies) {
  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  Pools pools(1, 8, Pool(8));
  pools.insert_solpool(0, Result<int64_t>(-1, {0x1}, 1).view());
  // The slot checks show phases 11, 12 and 3 landing in slots 1, 2 and 3; the newer phase 11
  // clears its slot and restarts the sample count and frequencies.
  pools.insert_solpool(0, Result<int64_t>(-2, {0x2}, 11).view());  // phase 11: slot 1 emptied first
  EXPECT_EQ(pools.slot(0, 1).elements().size(), 1u);
  EXPECT_EQ(pools.pool_phase(0), 11u);
  EXPECT_EQ(pools.sample_count(0), 1u);
  EXPECT_EQ(pools.frequencies(0)[0], 0u);
  EXPECT_EQ(pools.frequencies(0)[1], 1u);
  pools.insert_solpool(0, Result<int64_t>(-3, {0x4}, 12).view());
  // A result from an older phase is still filed in its own slot but does not move pool_phase back.
  pools.insert_solpool(0, Result<int64_t>(-4, {0x8}, 3).view());  // late result of an older phase
  EXPECT_EQ(pools.pool_phase(0), 12u);
  EXPECT_EQ(pools.slot(0, 1).elements().size(), 1u);
  EXPECT_EQ(pools.slot(0, 2).elements().size(), 1u);
  EXPECT_EQ(pools.slot(0, 3).elements().size(), 1u);
  EXPECT_EQ(pools.sample_count(0), 2u);
}

TEST(KilnText, RecordPoolAndEnergyTexts) {
  KilnSol<int64_t> s(4);
  s.id = 7;
  s.energy = -3;
  s.tts = 0.25;
  s.words[0] = 0b1010;
  // Bits are printed from variable 0 upward, so 0b1010 reads 0101, after the id in angle brackets,
  // the energy, and the time with an "s".
  EXPECT_EQ(str(s), "<7> -3 0.25s:0101");
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(), "<7> -3 0.25s:0101");

  ThreadVarsScope<int32_t, int64_t> tv(10, 100);
  Pool pool(4);
  pool.insert_top_sol(Result<int64_t>(-3, {0b0110}, 0, 1.5, 2, GAType::Random, 9).view());
  pool.insert_top_sol(Result<int64_t>(2, {0b0001}, 0, 0.125, 1, GAType::Random, 4).view());
  // The pool text lists entries in energy order, with ids in square brackets and a space after the
  // colon; 0b0001 prints as 1000 for the same reason as above.
  EXPECT_EQ(pool.str(), "SolPool: 2\n[9] -3 1.5s: 0110\n[4] 2 0.125s: 1000\n");

  EXPECT_EQ(energy_text<__int128>(0), "0");
  // The __int128 minimum prints in full decimal; it has no positive counterpart of the same type.
  EXPECT_EQ(energy_text<__int128>(vexo::IntTraits<__int128>::kMin), "-170141183460469231731687303715884105728");
}

// Removes ANSI colour codes of the form ESC [ digits m, so the line can be compared as plain text;
// the raw output is still checked for the green code.
std::string strip_colours(const std::string& s) { return std::regex_replace(s, std::regex("\033\\[[0-9]+m"), ""); }

TEST(SolPools, ProgressLineForAPoolThatImprovedInItsPhase) {
  // Three pools; pool 1 improves in phase 7, which began at 12 s and lasts
  // 2 s (the phases before it take 1, 1, 2, 1, 2, 4 and 1 s).
  ThreadVarsScope<int32_t, int64_t> tv(10, 100, 1);
  FixedTimer clock;
  HostTimerScope timer(clock.timer);
  // Each phase() call at the given clock time starts the next phase, so seven calls leave phase 7
  // starting at 12 s.
  for (double t : {1.0, 2.0, 4.0, 5.0, 7.0, 11.0, 12.0}) {
    clock.at(t);
    clock.timer.phase();
  }
  ASSERT_EQ(clock.timer.phase(), 7u);
  ASSERT_EQ(clock.timer.phase_window(), (std::pair<double, double>{12.0, 2.0}));
  Pools pools(3, 8, Pool(8));
  // verbose 0 keeps the two setup inserts silent, so only the line for pool 1 is captured.
  ThreadVars<int32_t, int64_t>::instance().verbose = 0;
  // The top pool already holds -1234 before pool 1 reports the same energy, so pool 1's result is
  // not a new top best.
  pools.top().insert_top_sol(Result<int64_t>(-1234, {1}, 7, 12.345, 1, GAType::Mutation).view());
  pools.insert_solpool(0, Result<int64_t>(-1230, {2}, 7, 11.0, 1, GAType::Random).view());
  ThreadVars<int32_t, int64_t>::instance().verbose = 1;
  ::testing::internal::CaptureStdout();
  pools.insert_solpool(1, Result<int64_t>(-1234, {1}, 7, 12.345, 1, GAType::Mutation).view());
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The line reads as the time, the top best with its kind letter, a bar, each pool's best with
  // its letter and "-" for the empty pool 2, then the phase in parentheses with its start and
  // length.
  EXPECT_EQ(strip_colours(out), "12.345s -1234M | -1230R -1234M -  (7)12.000 2.000\n");
  EXPECT_THAT(out, ::testing::HasSubstr("\033[32m-1234\033[0mM"));  // pool 1, not a new top best
}

TEST(SolPools, ProgressLinesOnlyForStrictlyBetterSlotBests) {
  // The same lines are expected whether a slot holds 100 entries or 1.
  for (uint32_t capacity : {100u, 1u}) {
    SCOPED_TRACE(capacity);
    ThreadVarsScope<int32_t, int64_t> tv(10, capacity, 1);
    FixedTimer clock;
    HostTimerScope timer(clock.timer);
    Pools pools(1, 8, Pool(8));
    // Counts the newlines printed by one insert; every word has four bits set, so all offers share
    // popcount 4.
    const auto lines = [&](int64_t energy, uint64_t word) {
      ::testing::internal::CaptureStdout();
      pools.insert_solpool(0, Result<int64_t>(energy, {word}, 0, 0.5, 4).view());
      const std::string out = ::testing::internal::GetCapturedStdout();
      return std::count(out.begin(), out.end(), '\n');
    };
    EXPECT_EQ(lines(-3, 0x0F), 1);  // the first solution of the slot
    // A tie with the slot's best prints nothing, and a worse result prints nothing either.
    EXPECT_EQ(lines(-3, 0xF0), 0);  // ties the slot's best
    EXPECT_EQ(lines(-2, 0x3C), 0);
    EXPECT_EQ(lines(-4, 0xC3), 1);
  }
}

}  // namespace
