// The Kiln CPU search on the calling thread: exact optima of small random
// models in every build against brute force, with its lists; parameters;
// the callback's events; hints; list lifecycle; information pairs; and
// failures on worker threads raised on the caller.
#include "solvers/vexo_kiln/power_solver_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "at_limit_models.hpp"
#include "kiln_test_support.hpp"
#include "time_text_cases.hpp"
#include "solvers/vexo_kiln/kiln_cpu_entries.hpp"

namespace {

using namespace vexo::kiln;
using namespace vexo::kiln::testing;
using ::testing::HasSubstr;
using Params = std::vector<std::pair<std::string, std::string>>;

// A solver over its own copy of the tables.
template <class C, class E>
struct Searcher {
  explicit Searcher(const RawModel& raw, const void* owner = nullptr)
      : raw(raw), tables(raw),
        solver(owner, tables.n, static_cast<uint32_t>(tables.counts.size()), &tables.constant, tables.counts.data(),
               tables.lits.data(), tables.coeffs.data()) {}

  std::unique_ptr<PowerBestSols<E>> search(const Params& params, detail::PowerSol<E>& record) {
    std::vector<vexo::KeyValue> kv;
    for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
    kv.push_back({nullptr, nullptr});
    return solver.search(record, kv.data());
  }

  RawModel raw;
  Tables<C, E> tables;
  PowerSolverImpl<C, E> solver;
};

template <class V>
class PowerSolverTest : public ::testing::Test {};
TYPED_TEST_SUITE(PowerSolverTest, KilnVariants, VariantNames);

TYPED_TEST(PowerSolverTest, SmallRandomModelsReachTheBruteForceOptimum) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed * 15485863);
    const uint32_t n = static_cast<uint32_t>(rng() % 17);
    const RawModel raw = random_model(rng, n, 1 + static_cast<uint32_t>(rng() % 4), 60, 10);
    const vexo::energy_t optimum = brute_force_min(raw);
    Searcher<C, E> s(raw);
    detail::PowerSol<E> record(n);
    const bool best_energy = seed % 3 == 0;
    const auto list = s.search({{"time_limit", "20"},
                                {"thread_count", "3"},
                                {"base_time", "0.01"},
                                {"target_energy", to_big(from_big<E>(optimum)).str()},
                                {best_energy ? "best_energy_sols" : "topk_sols", "4"}},
                               record);
    EXPECT_EQ(to_big(record.energy), optimum);
    EXPECT_EQ(raw.energy(record.words), optimum);
    if (list == nullptr) {
      // Nothing beat a pass start: the all-zero assignment is optimal.
      EXPECT_EQ(raw.energy(raw.corner(false)), optimum);
      continue;
    }
    const auto entries = list->entries();
    ASSERT_LE(entries.size(), 4u);
    std::set<std::vector<uint64_t>> distinct;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(to_big(entries[i].energy), raw.energy(entries[i].bits)) << i;
      EXPECT_GE(to_big(entries[i].energy), optimum);
      if (i > 0) {
        EXPECT_LE(to_big(entries[i - 1].energy), to_big(entries[i].energy));
      }
      if (best_energy) {
        EXPECT_EQ(to_big(entries[i].energy), optimum) << i;
      }
      distinct.insert(entries[i].bits);
    }
    EXPECT_EQ(distinct.size(), entries.size());
  }
}

// The reports of a search of a model without variables: owner, event,
// energy, whether words came, time. The start event asks for a tick at
// every period boundary and a tick fails the search, so a search that runs
// periods ends with "a period ran" instead of searching on without a limit.
struct NoVariableReports {
  using Report = std::tuple<const void*, int32_t, vexo::energy_t, bool, double>;
  static std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
  }
  template <class E>
  static double callback(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
    reports().emplace_back(owner, event, to_big(*static_cast<const E*>(energy)), words != nullptr, time);
    if (event == kEventTimer) throw std::runtime_error("a period ran");
    return 1e-9;
  }
};

// A model without variables has its constant at once, whatever the time
// limit (none, or a million seconds): the start event is the only report,
// and a list, when asked for, holds the empty assignment at the constant,
// as a GPU search gives it.
TYPED_TEST(PowerSolverTest, AModelWithoutVariablesGivesItsConstantAtOnce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  RawModel raw;
  raw.constant = -7;
  struct Case {
    const char* name;
    Params params;
    bool listed;
  } cases[] = {
      {"no list", {{"time_limit", "0"}}, false},
      {"the best two", {{"time_limit", "0"}, {"topk_sols", "2"}}, true},
      {"every solution", {{"time_limit", "1e6"}, {"topk_sols", "0"}}, true},
      {"the best energy's", {{"time_limit", "1e6"}, {"best_energy_sols", "1"}}, true},
  };
  int owner = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Searcher<C, E> s(raw, &owner);
    detail::PowerSol<E> record(0);
    NoVariableReports::reports().clear();
    register_callback(&NoVariableReports::callback<E>);
    std::unique_ptr<PowerBestSols<E>> list;
    try {
      list = s.search(c.params, record);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    register_callback(nullptr);
    EXPECT_EQ(to_big(record.energy), vexo::energy_t(-7));
    EXPECT_EQ(record.tts, 0.0);
    EXPECT_TRUE(record.words.empty());
    EXPECT_EQ(list != nullptr, c.listed);
    if (list != nullptr && c.listed) {
      const auto entries = list->entries();
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(to_big(entries[0].energy), vexo::energy_t(-7));
      EXPECT_TRUE(entries[0].bits.empty());
      EXPECT_EQ(entries[0].tts, 0.0);
    }
    const std::vector<NoVariableReports::Report> start = {{&owner, kEventStart, vexo::energy_t(-7), false, 0.0}};
    EXPECT_EQ(NoVariableReports::reports(), start);
  }
}

// Parameters in 128-bit builds, with the 64-bit target parser as a row.
TEST(PowerSolverParams, Table) {
  using Ctx = KilnSearchContext<__int128>;
  using Solver = PowerSolverImpl<int64_t, __int128>;
  struct Case {
    const char* name;
    Params params;
    void (*check)(const Ctx&);
  } cases[] = {
      {"defaults", {}, [](const Ctx& c) {
         EXPECT_EQ(c.time_limit, 10.0);
         EXPECT_GE(c.thread_count, 4u);
         EXPECT_EQ(c.base_time, 0.1);
         EXPECT_FALSE(c.has_target);
         EXPECT_EQ(c.list_capacity, 0u);
         EXPECT_FALSE(c.enable_default_callback);
       }},
      {"topk 0 is an unlimited list", {{"topk_sols", "0"}}, [](const Ctx& c) {
         EXPECT_EQ(c.list_capacity, PowerBestSols<__int128>::kNoLimit);
         EXPECT_FALSE(c.best_energy_mode);
       }},
      {"the last list key decides", {{"topk_sols", "3"}, {"best_energy_sols", "0"}}, [](const Ctx& c) {
         EXPECT_EQ(c.list_capacity, PowerBestSols<__int128>::kNoLimit);
         EXPECT_TRUE(c.best_energy_mode);
       }},
      {"and back", {{"best_energy_sols", "2"}, {"topk_sols", "5"}}, [](const Ctx& c) {
         EXPECT_EQ(c.list_capacity, 5u);
         EXPECT_FALSE(c.best_energy_mode);
       }},
      {"yes and TRUE leave printing off", {{"enable_default_callback", "yes"}, {"enable_default_callback", "TRUE"}},
       [](const Ctx& c) { EXPECT_FALSE(c.enable_default_callback); }},
      {"true switches it on", {{"enable_default_callback", "true"}},
       [](const Ctx& c) { EXPECT_TRUE(c.enable_default_callback); }},
      {"target -12abc", {{"target_energy", "-12abc"}}, [](const Ctx& c) {
         EXPECT_TRUE(c.has_target);
         EXPECT_TRUE(c.target == -12);
       }},
      {"target abc", {{"target_energy", "abc"}}, [](const Ctx& c) {
         EXPECT_TRUE(c.has_target);
         EXPECT_TRUE(c.target == 0);
       }},
      {"a negative thread count wraps", {{"thread_count", "-1"}},
       [](const Ctx& c) { EXPECT_EQ(c.thread_count, ~uint64_t{0}); }},
      {"unknown keys are ignored", {{"verbose", "1"}, {"time_limit", "0.5"}},
       [](const Ctx& c) { EXPECT_EQ(c.time_limit, 0.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<vexo::KeyValue> kv;
    for (const auto& [k, v] : c.params) kv.push_back({k.c_str(), v.c_str()});
    kv.push_back({nullptr, nullptr});
    Ctx ctx;
    Solver::read_params(ctx, kv.data());
    c.check(ctx);
  }
}

using Solver64 = PowerSolverImpl<int32_t, int64_t>;

TEST(PowerSolverParams, UnreadableValuesNameTheirConversion) {
  struct Case {
    const char* key;
    const char* value;
    const char* word;
  } cases[] = {{"time_limit", "abc", "stod"},       {"base_time", "", "stod"},
               {"best_energy_sols", "", "stoul"},   {"thread_count", "x", "stoul"},
               {"target_energy", "abc", "stoll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const vexo::KeyValue kv[] = {{c.key, c.value}, {nullptr, nullptr}};
    KilnSearchContext<int64_t> ctx;
    EXPECT_THAT([&] { Solver64::read_params(ctx, kv); },
                ::testing::ThrowsMessage<std::invalid_argument>(HasSubstr(c.word)));
  }
  const vexo::KeyValue big[] = {{"thread_count", "99999999999999999999999"}, {nullptr, nullptr}};
  KilnSearchContext<int64_t> ctx;
  EXPECT_THROW(Solver64::read_params(ctx, big), std::out_of_range);
}

// A time that is not a finite number would make every deadline comparison
// false (NaN) or never come (infinity), so the search would not end; a
// negative base_time would end every pass before it starts, so the search
// would idle to its time limit; a text beyond the double range is refused
// as the GPU search refuses it (one too small for a double would read as 0,
// no limit). Each is refused by name before any pass. The target is met at
// all zeros, so a search that took the value would end at once without a
// failure.
TEST(PowerSolverParams, TimesThatGiveNoUsableDeadlineAreRefusedByName) {
  using vexo::testing_support::TimeTextCase;
  std::vector<TimeTextCase> cases(std::begin(vexo::testing_support::kTimeTextCases),
                                  std::end(vexo::testing_support::kTimeTextCases));
  for (const char* key : {"time_limit", "base_time"}) {
    for (const char* value : {"1e400", "-1e400", "1e-400"}) cases.push_back({key, value, true, true});
    cases.push_back({key, "1e-310", false, false});  // a denormal is a number like any other
  }
  for (const TimeTextCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    Searcher<int32_t, int64_t> s(complete_maxcut(4));
    detail::PowerSol<int64_t> record(4);
    const Params params{{"target_energy", "0"}, {"thread_count", "2"}, {c.key, c.value}};
    if (c.kiln_refused) {
      EXPECT_THAT([&] { s.search(params, record); }, ::testing::ThrowsMessage<std::invalid_argument>(
                                                         HasSubstr("KilnSolver: \"" + std::string(c.key) + "\" ")));
    } else {
      EXPECT_EQ(s.search(params, record), nullptr);
      EXPECT_EQ(record.energy, 0);
    }
  }
}

TEST(PowerSolverParams, ThirtyTwoBitTargetsKeepTheLowBits) {
  const vexo::KeyValue kv[] = {{"target_energy", "4294967291"}, {nullptr, nullptr}};
  KilnSearchContext<int32_t> ctx;
  PowerSolverImpl<int16_t, int32_t>::read_params(ctx, kv);
  EXPECT_EQ(ctx.target, -5);
}

// Energies that fill E while x0's flip gain needs one bit more: one worker
// from all zeros must still descend, walk the y's over their hill and stop
// at the optimum. A descent that trusted a wrapped gain would flip x0
// until the time limit.
TYPED_TEST(PowerSolverTest, ReachesTheOptimumWhenFlipGainsLeaveE) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const vexo::energy_t optimum = brute_force_min(c.model);
    Searcher<C, E> s(c.model);
    detail::PowerSol<E> record(c.model.n);
    s.search({{"time_limit", "60"}, {"thread_count", "1"}, {"target_energy", optimum.str()}}, record);
    EXPECT_EQ(to_big(record.energy), optimum);
    EXPECT_EQ(c.model.energy(record.words), to_big(record.energy));
  }
}

// One term over all n variables per planted assignment, true only there and
// with its coefficient: local moves see a flat landscape, so only a hint of
// a planted assignment reaches its energy.
RawModel needles(uint32_t n, const std::vector<std::pair<uint64_t, int>>& planted) {
  RawModel m;
  m.n = n;
  m.tables.resize(n);
  for (const auto& [words, coeff] : planted) {
    RawModel::Term t;
    for (uint32_t v = 0; v < n; ++v) t.lits.push_back(v | (((words >> v) & 1) ? 0 : vexo::kNegatedBit));
    t.coeff = coeff;
    m.tables[n - 1].push_back(t);
  }
  return m;
}

RawModel needle(uint32_t n, uint64_t planted) { return needles(n, {{planted, -1}}); }

// Every report the callback receives, with a scripted answer per event.
struct Recorder {
  struct Event {
    const void* owner;
    int64_t energy;
    std::vector<uint64_t> words;
    bool has_words;
    int32_t event;
    double time;
  };
  std::mutex mutex;
  std::vector<Event> events;
  double on_start = -1.0;
  std::vector<double> on_timer;  // answers to successive ticks; -1 after
  // From this tick on (0: never), each tick gives a hint on the searching
  // thread: a hint whose walk the end of a pass cuts short is spent.
  size_t hint_at_tick = 0;
  std::function<void()> give_hint;
  uint32_t words = 0;
  bool throw_on_best = false;

  static Recorder*& current() {
    static Recorder* r = nullptr;
    return r;
  }
  static double callback(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
    Recorder& r = *current();
    std::lock_guard<std::mutex> lock(r.mutex);
    Event e{owner, *static_cast<const int64_t*>(energy), {}, words != nullptr, event, time};
    if (words != nullptr) e.words.assign(words, words + r.words);
    r.events.push_back(e);
    if (event == kEventNewBest && r.throw_on_best) throw std::runtime_error("callback failed");
    if (event == kEventStart) return r.on_start;
    if (event != kEventTimer) return 0.0;
    size_t ticks = 0;
    for (const auto& x : r.events) ticks += x.event == kEventTimer;
    if (r.hint_at_tick != 0 && ticks >= r.hint_at_tick) r.give_hint();
    return ticks <= r.on_timer.size() ? r.on_timer[ticks - 1] : -1.0;
  }
};

class KilnEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_.words = 1;
    Recorder::current() = &recorder_;
    register_callback(&Recorder::callback);
  }
  void TearDown() override {
    register_callback(nullptr);
    Recorder::current() = nullptr;
  }
  std::vector<Recorder::Event> of(int32_t event) {
    std::vector<Recorder::Event> out;
    for (const auto& e : recorder_.events)
      if (e.event == event) out.push_back(e);
    return out;
  }
  Recorder recorder_;
  int owner_ = 0;
};

// The start event comes first with the all-zero energy; timer ticks keep
// their interval and carry the best so far. Hints given from the second
// tick on are the only way to the needle, whose energy is the target:
// however slowly the search runs, it ticks twice before it ends.
TEST_F(KilnEvents, StartComesFirstWithTheAllZeroEnergyAndTicksKeepTheirInterval) {
  const uint64_t planted = 0x2B7E151628ull;
  RawModel raw = needle(40, planted);
  raw.constant = 3;
  Searcher<int64_t, int64_t> s(raw, &owner_);
  recorder_.on_start = 0.05;
  recorder_.hint_at_tick = 2;
  recorder_.give_hint = [&] { s.solver.hint(&planted); };
  detail::PowerSol<int64_t> record(40);
  s.search({{"time_limit", "60"}, {"target_energy", "2"}, {"base_time", "0.005"}, {"thread_count", "2"}}, record);
  ASSERT_FALSE(recorder_.events.empty());
  const auto& first = recorder_.events.front();
  EXPECT_EQ(first.event, kEventStart);
  EXPECT_EQ(first.energy, 3);
  EXPECT_EQ(first.words, std::vector<uint64_t>{0});
  EXPECT_EQ(first.time, 0.0);
  EXPECT_EQ(first.owner, &owner_);
  const auto ticks = of(kEventTimer);
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_GE(ticks[0].time, 0.05);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].time - ticks[i - 1].time, 0.05) << i;
  for (const auto& t : ticks) {
    EXPECT_TRUE(t.has_words);
    EXPECT_EQ(to_big(t.energy), raw.energy(t.words));
  }
  for (const auto& b : of(kEventNewBest)) EXPECT_EQ(to_big(b.energy), raw.energy(b.words));
  EXPECT_EQ(record.energy, 3 - 1);
  EXPECT_EQ(record.words, std::vector<uint64_t>{planted});
}

// The answers to ticks: 0 stops them, a negative or NaN answer keeps the
// interval, and without an interval from the start event there are none.
// A row that needs k ticks ends by the needle, reached only through hints
// given from tick k on; a row that checks that ticks stop or never come ends by
// its time limit, whatever the load (its first tick, if any, comes at the
// first period, as the start event asks for an interval of a nanosecond).
TEST_F(KilnEvents, TimerAnswersZeroStopsNegativeKeepsNoneWithoutAStartInterval) {
  const uint64_t planted = 0x6A09E667F3ull;
  struct Case {
    const char* name;
    double on_start;
    std::vector<double> on_timer;
    size_t hint_at_tick;
    const char* time_limit;
    size_t min_ticks, max_ticks;
  } cases[] = {
      {"0 stops the ticks", 1e-9, {0.0}, 0, "0.3", 1, 1},
      {"-1 keeps the interval", 0.02, {-1.0, -1.0}, 3, "60", 3, 1000},
      {"NaN keeps it too", 0.02, {std::nan("")}, 2, "60", 2, 1000},
      {"no interval, no ticks", 0.0, {}, 0, "0.3", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    recorder_.on_start = c.on_start;
    recorder_.on_timer = c.on_timer;
    Searcher<int64_t, int64_t> s(needle(40, planted), &owner_);
    recorder_.hint_at_tick = c.hint_at_tick;
    recorder_.give_hint = [&] { s.solver.hint(&planted); };
    detail::PowerSol<int64_t> record(40);
    s.search({{"time_limit", c.time_limit}, {"target_energy", "-1"}, {"base_time", "0.002"}, {"thread_count", "1"}},
             record);
    const size_t ticks = of(kEventTimer).size();
    EXPECT_GE(ticks, c.min_ticks);
    EXPECT_LE(ticks, c.max_ticks);
    EXPECT_EQ(record.energy, c.hint_at_tick != 0 ? -1 : 0);
  }
}

TEST_F(KilnEvents, NewBestsNeedAnOwner) {
  for (const void* owner : {static_cast<const void*>(nullptr), static_cast<const void*>(&owner_)}) {
    recorder_.events.clear();
    Searcher<int64_t, int64_t> s(complete_maxcut(6), owner);
    detail::PowerSol<int64_t> record(6);
    s.search({{"time_limit", "5"}, {"target_energy", "-9"}, {"thread_count", "2"}}, record);
    EXPECT_EQ(record.energy, -9);
    EXPECT_EQ(of(kEventNewBest).empty(), owner == nullptr);
    for (const auto& e : recorder_.events) EXPECT_EQ(e.owner, owner);
  }
}

TEST_F(KilnEvents, ACallbackThatThrowsOnAWorkerFailsTheSearchOnTheCaller) {
  recorder_.throw_on_best = true;
  Searcher<int64_t, int64_t> s(complete_maxcut(6), &owner_);
  detail::PowerSol<int64_t> record(6);
  EXPECT_THAT([&] { s.search({{"time_limit", "5"}, {"thread_count", "4"}}, record); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("callback failed")));
}

// Two needles: the planted assignment at -2 and its complement at -1 (as far
// from it as an assignment can be, so a walk from one cannot stumble onto
// the other). The target -1 ends a search at whichever needle its hint led
// to, so a hinted row waits for the hint's use with a long limit as a cap;
// passes far longer than the walk to the hint keep a pass's end from
// cutting that walk short. Without a hint neither needle is found, whatever
// the limit.
TEST(KilnHints, OnlyTheLatestHintBeforeASearchIsUsedAndOnlyOnce) {
  const uint64_t planted = 0x5A3C96F00Full;
  const uint64_t wrong = planted ^ 0xFFFFFFFFFFull;
  const RawModel model = needles(40, {{planted, -2}, {wrong, -1}});
  struct Case {
    const char* name;
    std::vector<uint64_t> hints;
    const char* time_limit;
    int64_t energy;
    uint64_t words;
  } cases[] = {
      {"no hint", {}, "0.3", 0, 0},
      {"the planted one", {planted}, "60", -2, planted},
      {"planted, then replaced", {planted, wrong}, "60", -1, wrong},
      {"wrong, then planted", {wrong, planted}, "60", -2, planted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Searcher<int32_t, int64_t> s(model);
    for (uint64_t h : c.hints) s.solver.hint(&h);
    detail::PowerSol<int64_t> record(40);
    s.search({{"time_limit", c.time_limit}, {"target_energy", "-1"}, {"base_time", "10"}, {"thread_count", "2"}},
             record);
    EXPECT_EQ(record.energy, c.energy);
    EXPECT_EQ(record.words, std::vector<uint64_t>{c.words});
    EXPECT_FALSE(s.solver.hint_pending());
  }
  // The hint was taken by the first search; the next one finds nothing.
  Searcher<int32_t, int64_t> s(model);
  s.solver.hint(&planted);
  detail::PowerSol<int64_t> record(40);
  s.search({{"time_limit", "60"}, {"target_energy", "-1"}, {"base_time", "10"}, {"thread_count", "2"}}, record);
  EXPECT_EQ(record.energy, -2);
  s.search({{"time_limit", "0.2"}, {"target_energy", "-1"}, {"thread_count", "2"}}, record);
  EXPECT_EQ(record.energy, 0);
}

TEST(KilnLists, LifecycleAndEarlyEnds) {
  // Only positive coefficients: nothing ever beats the all-zero pass start.
  Searcher<int32_t, int32_t> flat(linear_model({1, 2, 3}));
  detail::PowerSol<int32_t> record(3);
  EXPECT_EQ(flat.search({{"time_limit", "0.05"}, {"topk_sols", "3"}, {"thread_count", "2"}}, record), nullptr);
  EXPECT_EQ(record.energy, 0);

  // A target at the all-zero energy ends before any pass.
  Searcher<int32_t, int32_t> k4(complete_maxcut(4));
  EXPECT_EQ(k4.search({{"target_energy", "0"}, {"topk_sols", "3"}, {"thread_count", "0"}}, record), nullptr);
  EXPECT_EQ(record.words, std::vector<uint64_t>{0});
  EXPECT_EQ(record.tts, 0.0);

  // Zero workers fail the first pass.
  EXPECT_THAT([&] { k4.search({{"time_limit", "1"}, {"thread_count", "0"}}, record); },
              ::testing::ThrowsMessage<std::length_error>(HasSubstr("vector::reserve")));

  // A list outlives its solver.
  std::unique_ptr<PowerBestSols<int32_t>> list;
  {
    Searcher<int32_t, int32_t> s(complete_maxcut(4));
    list = s.search({{"time_limit", "5"}, {"target_energy", "-4"}, {"best_energy_sols", "1"}}, record);
  }
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 1u);
  EXPECT_EQ(list->entries()[0].energy, -4);
}

TEST(KilnLists, ARecordOfAnotherWordCountIsRefused) {
  Searcher<int64_t, int64_t> s(complete_maxcut(66));
  struct Case {
    uint32_t var_count;
    bool ok;
  } cases[] = {{66, true}, {128, true}, {64, false}, {129, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var_count);
    std::vector<uint64_t> words(4, 0);
    KilnOutRecord<int64_t> out{0, words.data(), 0.0, 99};
    // Any solution below the all-zero energy ends the search, and a list
    // that holds it.
    const vexo::KeyValue params[] = {
        {"time_limit", "60"}, {"target_energy", "-1"}, {"topk_sols", "2"}, {"thread_count", "1"}, {nullptr, nullptr}};
    if (!c.ok) {
      EXPECT_THROW(cpu_search(s.solver, out, c.var_count, params), std::invalid_argument);
      continue;
    }
    std::unique_ptr<PowerBestSols<int64_t>> list(cpu_search(s.solver, out, c.var_count, params));
    EXPECT_EQ(out.word_count, 99u);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(s.raw.energy({words[0], words[1]}), to_big(out.energy));
    cpu_list_get(*list, 0, out, c.var_count);
    EXPECT_THROW(cpu_list_get(*list, 0, out, 64), std::invalid_argument);
    EXPECT_THROW(cpu_list_get(*list, list->count(), out, c.var_count), std::out_of_range);
  }
}

TEST(KilnInfo, PairsInOrder) {
  RawModel raw;
  raw.n = 10;
  raw.tables.resize(3);
  for (uint32_t v = 0; v < 3; ++v) raw.tables[0].push_back({{v}, 1});
  for (uint32_t v = 0; v < 5; ++v) raw.tables[1].push_back({{v, v + 1}, 1});
  raw.tables[2].push_back({{1, 2, 3}, 1});
  Searcher<int32_t, int64_t> s(raw);
  vexo::KeyValue* info = s.solver.get_info();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const vexo::KeyValue* p = info; p->key != nullptr; ++p) pairs.emplace_back(p->key, p->value);
  PowerSolverImpl<int32_t, int64_t>::free_info(info);
  ASSERT_EQ(pairs.size(), 9u);
  const char* keys[] = {"var_count", "term_count", "version",     "mode",    "gpu_count",
                        "cpu_name",  "cpu_threads", "total_ram", "hostname"};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(pairs[i].first, keys[i]);
  EXPECT_EQ(pairs[0].second, "10");
  EXPECT_EQ(pairs[1].second, "16");  // 10 + 5 quadratic + 1 cubic
  EXPECT_EQ(pairs[3].second, "CPU");
  EXPECT_EQ(pairs[4].second, "0");
}

}  // namespace
