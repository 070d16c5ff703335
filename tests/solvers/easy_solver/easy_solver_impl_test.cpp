// The easy solver's search (driver, thread strategy, record step and
// reports), run in-process for every build's integer types on small random
// models whose optimum is brute-forced over all assignments.
#include "solvers/easy_solver_impl/easy_solver_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "at_limit_models.hpp"
#include "model_fixture.hpp"
#include "time_text_cases.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;
using vexo::KeyValue;
using vexo::easy::EasySolverImpl;
using namespace vexo::testing_support;

// One solver over a raw model plus the out-record cells a core would own.
template <class C, class E>
struct Harness {
  using Solver = EasySolverImpl<C, E>;
  using Out = typename Solver::Out;

  // Null table pointers are passed when there are no degrees, as a core would. The word buffer
  // holds one extra word set to a sentinel so that any write past word_count shows up. word_count
  // is ceil(n/64), so 65 variables give 2 words.
  explicit Harness(const RawModel& m, void* owner = nullptr)
      : raw(m), tables(m),
        solver(owner, m.n, static_cast<uint32_t>(tables.counts.size()), &tables.constant,
               tables.counts.empty() ? nullptr : tables.counts.data(),
               tables.lits.empty() ? nullptr : tables.lits.data(),
               tables.coeffs.empty() ? nullptr : tables.coeffs.data()),
        var_count(m.n), word_count((m.n + 63) / 64), words(word_count + 1, 0xDEADBEEF) {}

  // The energy cell can hold storage handed out by the solver, so it is released here.
  ~Harness() { release_out(energy); }

  // Runs a search; the list (if any) is returned as checked entries.
  struct Result {
    energy_t energy;
    std::vector<uint64_t> words;
    double tts;
    bool has_list;
    std::vector<std::pair<energy_t, std::vector<uint64_t>>> list;
  };

  // The key/value array holds only c_str pointers into params, which live until the search
  // returns. A {nullptr, nullptr} pair ends the array.
  Result search(std::vector<std::pair<std::string, std::string>> params) {
    std::vector<KeyValue> kv;
    for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
    kv.push_back({nullptr, nullptr});
    vexo::OutRecord<Out> rec{&var_count, &word_count, &energy, words.data(), &tts};
    // The caller of search owns the returned list, so the unique_ptr frees it when this call
    // returns.
    std::unique_ptr<vexo::easy::SolList<E>> list(solver.search(&rec, kv.data()));
    EXPECT_EQ(var_count, raw.n);
    // The sentinel after the last word must still be there after the search.
    EXPECT_EQ(words.back(), 0xDEADBEEFu) << "word buffer overrun";
    Result r{out_to_big(energy), std::vector<uint64_t>(words.begin(), words.end() - 1), tts, list != nullptr, {}};
    if (list) {
      // Each entry is copied out through copy_entry into a fresh cell and a fresh buffer with its
      // own sentinel. It is converted to an unbounded integer, and the cell is released before the
      // next entry.
      for (uint64_t i = 0; i < list->entries.size(); ++i) {
        Out cell{};
        std::vector<uint64_t> w(word_count + 1, 0xDEADBEEF);
        double t = -1;
        vexo::OutRecord<Out> entry{&var_count, &word_count, &cell, w.data(), &t};
        vexo::easy::copy_entry(list->at(i), entry);
        EXPECT_EQ(w.back(), 0xDEADBEEFu);
        w.pop_back();
        r.list.emplace_back(out_to_big(cell), w);
        release_out(cell);
      }
    }
    return r;
  }

  RawModel raw;
  Tables<C, E> tables;
  Solver solver;
  Out energy{};
  uint32_t var_count;
  uint32_t word_count;
  std::vector<uint64_t> words;
  double tts = -1;
};

template <class V>
class EasySearchTest : public ::testing::Test {};
using EasyVariants = ::testing::Types<C16E32, C32E32, C32E64, C128E128, CppInt>;
TYPED_TEST_SUITE(EasySearchTest, EasyVariants, VariantNames);

TYPED_TEST(EasySearchTest, ReachesTheBruteForceOptimum) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  // Twelve seeded models of 1 to 10 variables are run on three threads. The brute-forced optimum
  // is the target, so the search ends when it reaches it. No list key is given, and none is
  // expected back.
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % 10);
    const RawModel m = random_model(rng, n, 4, 50, 6);
    const energy_t best = brute_force_min(m);
    Harness<C, E> h(m);
    const auto r = h.search({{"target_energy", best.str()}, {"time_limit", "20"}, {"thread_count", "3"}});
    EXPECT_EQ(r.energy, best);
    EXPECT_EQ(m.energy(r.words), r.energy);
    EXPECT_FALSE(r.has_list);
    EXPECT_GE(r.tts, 0.0);
  }
}

// Energies that fill E while x0's flip gain needs one bit more: one thread
// from all zeros must still descend, walk the y's over their hill and stop
// at the optimum. A descent that trusted a wrapped gain would flip x0
// until the time limit.
TYPED_TEST(EasySearchTest, ReachesTheOptimumWhenFlipGainsLeaveE) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for (const AtLimitCase& c : at_limit_models<C, E>()) {
    SCOPED_TRACE(c.name);
    const energy_t best = brute_force_min(c.model);
    Harness<C, E> h(c.model);
    // One thread keeps the path deterministic. The 60-second limit only bounds a search that never
    // reaches the target.
    const auto r = h.search({{"target_energy", best.str()}, {"time_limit", "60"}, {"thread_count", "1"}});
    EXPECT_EQ(r.energy, best);
    EXPECT_EQ(c.model.energy(r.words), r.energy);
  }
}

TYPED_TEST(EasySearchTest, ListsAreDistinctSortedAndExact) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  std::mt19937_64 rng(77);
  const RawModel m = random_model(rng, 8, 3, 20, 8);
  const energy_t best = brute_force_min(m);
  Harness<C, E> h(m);
  // For every entry, the stored energy must match its words and not be below the optimum. Energies
  // must not decrease, and no assignment may appear twice.
  const auto check = [&](const typename Harness<C, E>::Result& r) {
    std::set<std::vector<uint64_t>> seen;
    for (size_t i = 0; i < r.list.size(); ++i) {
      const auto& [e, w] = r.list[i];
      EXPECT_EQ(m.energy(w), e) << i;
      EXPECT_GE(e, best);
      if (i > 0) {
        EXPECT_LE(r.list[i - 1].first, e) << i;
      }
      EXPECT_TRUE(seen.insert(w).second) << "duplicate entry " << i;
    }
  };
  const auto topk = h.search({{"topk_sols", "5"}, {"time_limit", "0.2"}, {"base_time", "0.02"}});
  ASSERT_TRUE(topk.has_list);
  EXPECT_LE(topk.list.size(), 5u);
  // The top-k list starts with the best energy the search returned.
  EXPECT_EQ(topk.list.front().first, topk.energy);
  check(topk);

  // The optimum as the target ends the search there, whatever the
  // machine's speed; the list holds what was reported.
  const auto same = h.search(
      {{"topk_sols", "5"}, {"best_energy_sols", "0"}, {"target_energy", best.str()}, {"time_limit", "60"}});
  ASSERT_TRUE(same.has_list);
  check(same);
  // best_energy_sols given after topk_sols puts the collection in best-energy mode (see
  // ReadsEveryKey). Every entry must then carry the final energy, which here is the optimum.
  for (const auto& [e, w] : same.list) EXPECT_EQ(e, same.energy);
  EXPECT_EQ(same.energy, best);

  const auto capped = h.search({{"best_energy_sols", "1"}, {"time_limit", "0.1"}});
  ASSERT_TRUE(capped.has_list);
  // best_energy_sols set to 1 caps the list at one entry.
  EXPECT_EQ(capped.list.size(), 1u);

  // topk_sols set to 0 gives no list at all.
  EXPECT_FALSE(h.search({{"topk_sols", "0"}, {"time_limit", "0.05"}}).has_list);
}

// A target met by the best one-flip neighbour ends the search at once; the
// list must still hold what was reported.
TYPED_TEST(EasySearchTest, AListHoldsTheReportedBestWhenATargetEndsTheSearch) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  RawModel m;  // 20 - 3 x0 - 12 x1: energies 20, 17, 8, 5
  m.n = 2;
  m.constant = 20;
  m.tables.resize(1);
  m.tables[0] = {{{0}, -3}, {{1}, -12}};
  Harness<C, E> h(m);
  const struct Case {
    const char* key;
    const char* value;
  } lists[] = {{"topk_sols", "3"}, {"best_energy_sols", "0"}};
  // Threads race to the target, so each list mode and thread count is run ten times. The first
  // entry must be the optimum 5 at x0 = x1 = 1, which is word 3.
  for (const Case& list : lists) {
    for (const char* threads : {"1", "8"}) {
      for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(std::string(list.key) + " threads " + threads + " run " + std::to_string(run));
        const auto r = h.search(
            {{list.key, list.value}, {"target_energy", "5"}, {"thread_count", threads}, {"time_limit", "60"}});
        EXPECT_EQ(r.energy, 5);
        ASSERT_TRUE(r.has_list);
        ASSERT_FALSE(r.list.empty());
        EXPECT_EQ(r.list.front().first, 5);
        EXPECT_EQ(r.list.front().second, std::vector<uint64_t>{3});
      }
    }
  }
}

TYPED_TEST(EasySearchTest, TargetMetAtAllZerosEndsAtOnce) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  std::mt19937_64 rng(5);
  const RawModel m = random_model(rng, 9, 3, 20, 8);
  const energy_t zero_energy = m.energy(m.corner(false));
  Harness<C, E> h(m);
  // Time limit 0 means none: only the target can end this search.
  const auto r = h.search({{"target_energy", zero_energy.str()}, {"time_limit", "0"}});
  EXPECT_EQ(r.energy, zero_energy);
  // The search ends before any flip: the words stay all zero, the TTS is 0 and the flip count is
  // 0.
  EXPECT_EQ(r.words, std::vector<uint64_t>(1, 0));
  EXPECT_EQ(r.tts, 0.0);
  EXPECT_EQ(h.solver.flip_count(), 0u);
}

TYPED_TEST(EasySearchTest, ModelWithoutVariables) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  RawModel m;
  m.constant = -7;
  // With n = 0 the energy is just the constant and there are no words. No list comes back even
  // though topk_sols is given.
  Harness<C, E> h(m);
  const auto r = h.search({{"time_limit", "0.05"}, {"topk_sols", "3"}});
  EXPECT_EQ(r.energy, -7);
  EXPECT_TRUE(r.words.empty());
  EXPECT_FALSE(r.has_list);
  EXPECT_EQ(h.solver.flip_count(), 0u);
}

// Models with an energy range beyond 64 bits run only in the unbounded build.
TEST(EasySearchBigTest, EnergiesBeyond64BitsAreExact) {
  RawModel m;
  m.n = 3;
  // Coefficients around 2^100 exceed every fixed width, so only the unbounded build is run.
  const energy_t big = energy_t(1) << 100;
  m.constant = 1;
  m.tables.resize(2);
  m.tables[0] = {{{0}, big}, {{1}, -big}, {{2}, -(energy_t(1) << 90)}};
  m.tables[1] = {{{1, 2}, energy_t(3) << 95}};
  const energy_t best = brute_force_min(m);
  Harness<energy_t, energy_t> h(m);
  const auto r = h.search({{"target_energy", best.str()}, {"time_limit", "10"}});
  EXPECT_EQ(r.energy, best);
  // x1 alone: taking x2 as well would add 3*2^95 - 2^90.
  EXPECT_EQ(r.energy, 1 - big);
  // Word 2 means only x1 is set.
  EXPECT_EQ(r.words, std::vector<uint64_t>{2});
  EXPECT_EQ(m.energy(r.words), r.energy);
}

TEST(EasySearchParamsTest, ReadsEveryKey) {
  std::mt19937_64 rng(3);
  Harness<int32_t, int64_t> h(random_model(rng, 6, 2, 5, 4));
  // The context read back after a search shows the values the solver read from the key/value
  // array.
  const auto ctx = [&] { return h.solver.context(); };
  h.search({{"time_limit", "0.05"},
            {"enable_default_callback", "yes"},
            {"verbose", "1"},
            {"topk_sols", "5"},
            {"best_energy_sols", "2"},
            {"base_time", "0.01"},
            {"thread_count", "2"}});
  ASSERT_NE(ctx(), nullptr);
  EXPECT_EQ(ctx()->time_limit, 0.05);
  EXPECT_EQ(ctx()->base_time, 0.01);
  // The value "yes" does not turn the default callback on. Only "1" and "true" are shown to do so,
  // at the end of this test.
  EXPECT_FALSE(ctx()->enable_default_callback);
  // best_energy_sols given after topk_sols leaves the collection in best-energy mode, with
  // capacity 2.
  EXPECT_TRUE(ctx()->collection->best_energy_mode());
  EXPECT_EQ(ctx()->collection->capacity(), 2u);
  // Without target_energy, no target is set.
  EXPECT_FALSE(ctx()->target.has_value());
  EXPECT_EQ(h.solver.thread_count(), 2u);

  // The thread count stays with the solver; the rest starts afresh.
  h.search({{"time_limit", "0.02"}, {"best_energy_sols", ""}, {"target_energy", "-100"}, {"time_limit", "0.03"}});
  EXPECT_EQ(h.solver.thread_count(), 2u);
  EXPECT_EQ(ctx()->time_limit, 0.03);
  EXPECT_EQ(ctx()->base_time, 0.1);
  EXPECT_TRUE(ctx()->collection->best_energy_mode());
  EXPECT_EQ(ctx()->collection->capacity(), 0u);
  EXPECT_EQ(*ctx()->target, -100);

  for (const char* on : {"1", "true"}) {
    // When a key is repeated, the later value decides, so "TRUE" is overridden by "1" or "true".
    h.search({{"time_limit", "0.01"}, {"enable_default_callback", "TRUE"}, {"enable_default_callback", on}});
    EXPECT_TRUE(ctx()->enable_default_callback) << on;
  }
}

TEST(EasySearchParamsTest, BadValuesFailOnTheCaller) {
  std::mt19937_64 rng(4);
  Harness<energy_t, energy_t> h(random_model(rng, 5, 2, 5, 4));
  using P = std::vector<std::pair<std::string, std::string>>;
  // Each bad value throws the standard conversion's exception, or the target reader's own, on the
  // calling thread.
  EXPECT_THAT([&] { h.search(P{{"time_limit", "abc"}}); }, ThrowsMessage<std::invalid_argument>(HasSubstr("stod")));
  EXPECT_THAT([&] { h.search(P{{"time_limit", "0.1"}, {"topk_sols", "many"}}); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("stoi")));
  // 99999999999 does not fit an int, so stoi reports out_of_range.
  EXPECT_THAT([&] { h.search(P{{"thread_count", "99999999999"}}); },
              ThrowsMessage<std::out_of_range>(HasSubstr("stoi")));
  EXPECT_THAT([&] { h.search(P{{"target_energy", "12abc"}}); },
              ThrowsMessage<std::invalid_argument>(
                  HasSubstr("EasySolver: \"target_energy\" must be a decimal integer, not")));
  EXPECT_THAT([&] { h.search(P{{"time_limit", "0.1"}, {"thread_count", "-1"}}); },
              ThrowsMessage<std::length_error>(HasSubstr("vector::reserve")));
}

// A time that is not a finite number would make every deadline comparison
// false (NaN) or never come (infinity), so the search would not end: it is
// refused by name before any thread starts. The target is met at all zeros,
// so a search that took the value would end at once without a failure.
TEST(EasySearchParamsTest, NonFiniteTimesAreRefused) {
  std::mt19937_64 rng(6);
  const RawModel m = random_model(rng, 6, 2, 6, 4);
  const energy_t zero = m.energy(m.corner(false));
  const std::string zero_energy = zero.str();
  // Each shared case names a time key, a text and whether that text is refused.
  for (const vexo::testing_support::TimeTextCase& c : vexo::testing_support::kTimeTextCases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    Harness<energy_t, energy_t> h(m);
    std::atomic<int> starts{0};
    h.solver.thread_start_for_testing().stand_in = [&](std::function<void()> fn) {
      ++starts;
      return std::thread(std::move(fn));
    };
    const std::vector<std::pair<std::string, std::string>> params{{"target_energy", zero_energy}, {c.key, c.value}};
    if (c.refused) {
      EXPECT_THAT([&] { h.search(params); },
                  ThrowsMessage<std::invalid_argument>(HasSubstr("EasySolver: \"" + std::string(c.key) + "\"")));
    } else {
      EXPECT_EQ(h.search(params).energy, zero);
    }
    EXPECT_EQ(starts.load(), 0);
  }
}

// A thread start the system refuses fails the search with the same error
// code and a message naming "thread_count" and its value, after every
// started thread has been joined; a failure of another kind passes as it is.
TEST(EasySearchParamsTest, RefusedThreadStartNamesTheThreadCount) {
  std::mt19937_64 rng(7);
  const RawModel m = random_model(rng, 12, 3, 20, 6);
  struct Case {
    int thread_count;
    int refused_start;  // 1-based
    bool system_refusal;
  } cases[] = {{1, 1, true}, {3, 1, true}, {8, 5, true}, {100000, 3, true}, {4, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("thread_count " + std::to_string(c.thread_count) + ", start " + std::to_string(c.refused_start));
    Harness<energy_t, energy_t> h(m);
    std::atomic<int> starts{0}, finished{0};
    h.solver.thread_start_for_testing().stand_in = [&](std::function<void()> fn) {
      if (++starts == c.refused_start) {
        if (!c.system_refusal) throw std::bad_alloc();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      // finished is raised only after fn returns, so comparing it with the start count proves each
      // started thread was joined before search threw.
      return std::thread([&finished, fn = std::move(fn)] {
        fn();
        ++finished;
      });
    };
    const std::vector<std::pair<std::string, std::string>> params{
        {"time_limit", "30"}, {"thread_count", std::to_string(c.thread_count)}};
    if (c.system_refusal) {
      try {
        h.search(params);
        ADD_FAILURE() << "the search did not fail";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
        EXPECT_THAT(e.what(), HasSubstr("\"thread_count\" " + std::to_string(c.thread_count)));
      }
    } else {
      EXPECT_THROW(h.search(params), std::bad_alloc);
    }
    EXPECT_EQ(starts.load(), c.refused_start) << "no start after the refused one";
    EXPECT_EQ(finished.load(), c.refused_start - 1) << "every started thread ran to its end";
  }
}

// Callback state of the in-process plug-in; each test restores the slot.
struct CallbackLog {
  // inside counts callbacks currently running and overlapped records whether two ever ran at once.
  // energies is written without a lock, so a later check on overlapped covers it.
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  bool throw_on_call = false;
  std::vector<energy_t> energies;
};

// owner is the pointer given to the solver at construction, here the log. In the unbounded build
// the energy arrives as an abi_bigint. Bookkeeping happens before the optional throw, so a
// throwing call is still counted.
double logging_callback(void* owner, const void* energy, const uint64_t*, uint32_t flag, double) {
  auto* log = static_cast<CallbackLog*>(owner);
  if (log->inside.fetch_add(1) != 0) log->overlapped = true;
  EXPECT_EQ(flag, 1u);
  log->energies.push_back(vexo::to_energy(*static_cast<const vexo::abi_bigint*>(energy)));
  log->calls++;
  log->inside--;
  if (log->throw_on_call) throw std::domain_error("callback refused");
  return -1.0;
}

struct CallbackGuard {
  // The callback slot is shared by the whole process. The guard clears it at scope end so that
  // later tests see no callback.
  explicit CallbackGuard(EasySolverCallback cb) { vexo::easy::callback_slot().store(cb); }
  ~CallbackGuard() { vexo::easy::callback_slot().store(nullptr); }
};

TEST(EasyReportTest, PrintsOnlyLowerEnergiesAndCallsBackForEachReport) {
  std::mt19937_64 rng(11);
  const RawModel m = random_model(rng, 40, 2, 30, 60);
  CallbackLog log;
  CallbackGuard guard(&logging_callback);
  Harness<energy_t, energy_t> h(m, &log);
  std::ostringstream flags_probe;
  const auto saved_flags = std::cout.flags();
  // cout is switched to hex with showbase before the search. The report lines must still be
  // decimal, and the stream flags must be left as they were set.
  std::cout << std::hex << std::showbase;
  const auto hex_flags = std::cout.flags();
  ::testing::internal::CaptureStdout();
  h.search({{"time_limit", "0.3"}, {"enable_default_callback", "1"}, {"thread_count", "8"}});
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::cout.flags(), hex_flags);
  std::cout.flags(saved_flags);

  EXPECT_FALSE(log.overlapped);
  ASSERT_GT(log.calls.load(), 0);
  // Printed lines fall strictly; the last one is the final best.
  std::istringstream lines(out);
  std::string line;
  std::vector<energy_t> printed;
  while (std::getline(lines, line)) {
    // Every captured line must be a report line; any other output fails the test.
    ASSERT_THAT(line, ::testing::MatchesRegex("TTS = [0-9]+\\.[0-9]{3}s Energy = -?[0-9]+"));
    printed.push_back(energy_t(line.substr(line.find("Energy = ") + 9)));
  }
  ASSERT_FALSE(printed.empty());
  // A line is printed only for a new lower energy, so the printed energies fall strictly. The last
  // one equals the global best.
  for (size_t i = 1; i < printed.size(); ++i) EXPECT_LT(printed[i], printed[i - 1]);
  EXPECT_EQ(printed.back(), h.solver.context()->global->energy());
  // Each printed line also went to the callback, and the callback may get more calls than there
  // are lines.
  EXPECT_GE(log.energies.size(), printed.size());
}

TEST(EasyReportTest, ThrowingCallbackReachesTheCaller) {
  std::mt19937_64 rng(12);
  CallbackLog log;
  log.throw_on_call = true;
  CallbackGuard guard(&logging_callback);
  RawModel m = random_model(rng, 30, 2, 30, 40);
  m.tables[0].push_back({{0}, -1000});  // the first flip of x0 is a new best
  Harness<energy_t, energy_t> h(m, &log);
  // The callback throws on a worker thread, and the same type and message must reach the caller of
  // search.
  EXPECT_THAT([&] { h.search({{"time_limit", "5"}, {"thread_count", "4"}}); },
              ThrowsMessage<std::domain_error>(HasSubstr("callback refused")));
  EXPECT_GE(log.calls.load(), 1);
}

TEST(EasySolverInfoTest, CountsThenCoreTexts) {
  RawModel m;
  m.n = 4;
  m.tables.resize(3);
  m.tables[0] = {{{0}, 1}, {{1}, 1}, {{2}, 1}};
  m.tables[1] = {{{0, 1}, 2}, {{2, 3 | vexo::kNegatedBit}, -1}};
  m.tables[2] = {{{0, 1, 3}, 5}};
  Harness<int16_t, int32_t> h(m);
  std::vector<std::string> asked;
  const auto text_of = [&](const char* key) {
    asked.push_back(key);
    return "text";
  };
  // text_of records which core texts are asked for, and in what order.
  KeyValue* info = h.solver.get_info(text_of);
  // The counts come from the three tables: 6 terms (3+2+1) and 10 literal uses (3*1 + 2*2 + 1*3).
  // The flip count is 0 before any search.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"flip_count", "0"}, {"var_count", "4"},  {"term_count", "6"}, {"total_var_count", "10"}, {"version", "text"},
      {"cpu_name", "text"}, {"cpu_threads", "text"}, {"total_ram", "text"}, {"hostname", "text"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NE(info[i].key, nullptr) << i;
    EXPECT_EQ(info[i].key, expected[i].first);
    EXPECT_EQ(info[i].value, expected[i].second);
  }
  // A pair of null pointers ends the array.
  EXPECT_EQ(info[expected.size()].key, nullptr);
  EXPECT_EQ(info[expected.size()].value, nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"version", "cpu_name", "cpu_threads", "total_ram", "hostname"}));
  decltype(h.solver)::free_info(info);
  // free_info accepts null.
  decltype(h.solver)::free_info(nullptr);

  h.search({{"time_limit", "0.05"}});
  info = h.solver.get_info(text_of);
  // After a search the first value is the solver's own nonzero flip count, printed in decimal.
  EXPECT_GT(std::stoull(info[0].value), 0u);
  EXPECT_EQ(std::stoull(info[0].value), h.solver.flip_count());
  decltype(h.solver)::free_info(info);
}

TEST(EasySolListTest, IndexAtTheCountFailsWithBothNumbers) {
  vexo::easy::SolList<int32_t> list;
  list.entries.push_back({3, {1}, 0.5});
  list.entries.push_back({4, {2}, 0.5});
  EXPECT_EQ(list.at(1).energy, 4);
  // Indexing at the count throws the standard library's range-check message, with both the index
  // and the size equal to 2.
  EXPECT_THAT([&] { list.at(2); },
              ThrowsMessage<std::out_of_range>(
                  "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)"));
}

// The table fixes walk_length(n, i, threads) for each thread index i. Walks climb from 100 toward
// about n/2: 1000 x 4 ends at 499, and 10000 x 8 at 5000. For n = 100 every walk is 100. A single
// thread gets floor(n/2), so 7 gives 3.
TEST(EasyStrategyTest, WalkLengths) {
  struct Case {
    uint32_t n;
    uint64_t threads;
    std::vector<uint64_t> walks;
  } cases[] = {
      {1000, 4, {100, 170, 292, 499}},
      {10000, 8, {100, 174, 305, 534, 935, 1635, 2859, 5000}},
      {100, 4, {100, 100, 100, 100}},
      {1000, 1, {500}},
      {7, 1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.threads));
    for (uint64_t i = 0; i < c.walks.size(); ++i) EXPECT_EQ(vexo::easy::walk_length(c.n, i, c.threads), c.walks[i]);
  }
}

TEST(EasyStrategyTest, KickSizeCyclesAndResets) {
  uint64_t r = 1;
  std::vector<uint64_t> seen;
  for (int k = 0; k < 52; ++k) {
    seen.push_back(r);
    // With 100 as the second argument the size climbs by one from 1 to 50, then wraps back to 1.
    r = vexo::easy::next_kick_size(r, 100, false);
  }
  for (uint64_t k = 0; k < 50; ++k) EXPECT_EQ(seen[k], k + 1);
  EXPECT_EQ(seen[50], 1u);
  // A true third argument resets the size to 1, and so does a second argument of 0.
  EXPECT_EQ(vexo::easy::next_kick_size(17, 100, true), 1u);
  EXPECT_EQ(vexo::easy::next_kick_size(1, 0, false), 1u);
}

}  // namespace
