// The six exhaustive plug-in builds through their own C entries, opened from
// the build directory as a host would open them: the parameter table on a
// hand-worked model, empty and higher-degree models, a chunked model against
// the evaluator with its information pairs, the per-build target readers,
// the record and list rules, the callback and a failure on a worker thread.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exhaustive_fixture.hpp"
#include "plugin_entries.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_result_list.hpp"
#include "solvers/exhaustive_cpu_impl/gpu_context_seam.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo::testing_support {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Params = std::vector<std::pair<std::string, std::string>>;

// Binds the vexo_exhaustive_ entries of one build's shared library. The create entry takes the
// owner, variable count, degree count, constant, per-degree counts, literals, coefficients and a
// GPU request.
template <class C, class E>
struct Plugin
    : PluginEntries<exhaustive::OutRecord<E>, ExhaustiveCallback,
                    void* (*)(void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*,
                              const C* const*, int32_t)> {
  using Record = exhaustive::OutRecord<E>;
  // The library is opened from the build's plug-in directory as libfullscan_<variant>.so.
  explicit Plugin(const std::string& variant)
      : Plugin::PluginEntries(std::string(VEXO_PLUGIN_DIR) + "/libfullscan_" + variant + ".so",
                              "vexo_exhaustive_") {}
};

// One solver over a raw model, with the cells a host owns; the word cell
// has one guard word past the record's count.
template <class C, class E>
struct Session {
  using P = Plugin<C, E>;
  // Filler for words the plug-in must not write; any change to it shows a write past the record's
  // word count.
  static constexpr uint64_t kGuard = 0x5A5A5A5A5A5A5A5Aull;

  // A GPU request of -1 is the default. The constructor creates the solver at once, so invalid
  // models throw from here.
  Session(const P& p, const RawModel& m, void* owner = nullptr, int32_t gpu_request = -1)
      : plugin(p), tables(m), n(m.n), w((m.n + 63) / 64) {
    // With no degree tables the array pointers go in as null, not as data() of empty vectors.
    const uint32_t d = static_cast<uint32_t>(tables.counts.size());
    solver = p.create(owner, m.n, d, &tables.constant, d ? tables.counts.data() : nullptr,
                      d ? tables.lits.data() : nullptr, d ? tables.coeffs.data() : nullptr, gpu_request);
    // The record starts with the model's own word count plus the guard.
    set_word_count(w);
  }
  ~Session() { plugin.destroy(solver); }

  // Lets a test give the record fewer or more words than the model needs; every word, the guard
  // included, is reset to the guard value.
  void set_word_count(uint32_t count) {
    w = count;
    words.assign(w + 1, kGuard);
  }
  // Keys and values point into params, which outlives the call, and the array ends with a null
  // pair. A fresh record points the search at this session's energy, words and time cells, so
  // those cells hold the result. The return is the solution list, or null when no list mode is
  // set.
  void* run(const Params& params) {
    std::vector<KeyValue> kv;
    for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
    kv.push_back({nullptr, nullptr});
    typename P::Record rec = record();
    return plugin.search(solver, &rec, kv.data());
  }
  // Field order is count, word count, energy, words, time to solution.
  typename P::Record record() { return {&n, &w, &energy, words.data(), &tts}; }

  // (energy, word 0) of every list entry; the list is destroyed.
  std::vector<std::pair<E, uint64_t>> take_list(void* list) {
    std::vector<std::pair<E, uint64_t>> out;
    // Each entry is read into its own cell with a trailing guard. Its time must be set to a
    // non-negative value and the guard left alone. A record of no words yields word 0.
    const uint64_t count = plugin.list_count(list);
    for (uint64_t i = 0; i < count; ++i) {
      E e{};
      std::vector<uint64_t> cell(w + 1, kGuard);
      double t = -1;
      typename P::Record rec{&n, &w, &e, cell.data(), &t};
      plugin.list_get(list, i, &rec);
      EXPECT_GE(t, 0.0);
      EXPECT_EQ(cell[w], kGuard);
      out.emplace_back(e, w ? cell[0] : 0);
    }
    // The list is the caller's to destroy once read.
    plugin.list_destroy(list);
    return out;
  }

  std::map<std::string, std::string> info() const {
    KeyValue* kv = plugin.get_info(solver);
    std::map<std::string, std::string> out;
    std::vector<std::string> keys;
    // The key-value array ends at a null key; it is copied and then handed back to free_info.
    for (KeyValue* p = kv; p->key != nullptr; ++p) {
      out[p->key] = p->value;
      keys.push_back(p->key);
    }
    plugin.free_info(kv);
    // The keys must come in exactly this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu_branches", "gpu_branches", "var_count", "term_count",
                                              "total_var_count"}));
    return out;
  }

  const P& plugin;
  Tables<C, E> tables;
  uint32_t n, w;
  void* solver;
  E energy{};
  std::vector<uint64_t> words;
  double tts = -1;
};

// 5 - 3x0 - 2x1 - x2 + 4x0x1 + 2x1x2, visited as words 0,1,5,4,6,7,3,2 with
// energies 5,2,1,4,4,5,4,3.
RawModel model_a() {
  RawModel m;
  m.n = 3;
  m.constant = 5;
  // Word 5 (x0 and x2 set) is the minimum: 5 − 3 − 1 = 1, with no pair active.
  m.tables = {{{{0}, -3}, {{1}, -2}, {{2}, -1}}, {{{0, 1}, 4}, {{1, 2}, 2}}};
  return m;
}

// 1 + 3 x0 !x1 x2 - 2 !x0 !x1 !x2 - 4 x1 x2 x3 + 2 x3 - x0 x1 !x2 x3, with
// no quadratic terms: the minimum -1 at words 0, 14 and 15.
RawModel model_b() {
  RawModel m;
  m.n = 4;
  m.constant = 1;
  const uint32_t neg = kNegatedBit;
  // The degree-2 table is present but empty, and the last table holds one term of degree 4.
  m.tables = {{{{3}, 2}},
              {},
              {{{0, 1 | neg, 2}, 3}, {{0 | neg, 1 | neg, 2 | neg}, -2}, {{1, 2, 3}, -4}},
              {{{0, 1, 2 | neg, 3}, -1}}};
  return m;
}

template <class V>
class ExhaustivePluginTest : public ::testing::Test {
 protected:
  using C = typename V::C;
  using E = typename V::E;
  using S = Session<C, E>;
  // The variant name comes from the same VariantNames that labels the typed tests, so each build
  // is loaded by its own label.
  static std::string variant() { return VariantNames::template GetName<V>(0); }
  // Builds with 16-byte energies use the 128-bit target reader.
  static constexpr bool kWide = sizeof(E) == 16;
};
TYPED_TEST_SUITE(ExhaustivePluginTest, FixedVariants, VariantNames);

TYPED_TEST(ExhaustivePluginTest, ParameterTableOnAHandWorkedModel) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  using List = std::vector<std::pair<E, uint64_t>>;
  // Every assignment as (energy, word), sorted by energy; the three ties at 4 are in word order 3,
  // 4, 6.
  const List all = {{1, 5}, {2, 1}, {3, 2}, {4, 3}, {4, 4}, {4, 6}, {5, 0}, {5, 7}};
  struct Case {
    const char* name;
    Params params;
    E energy;
    uint64_t word;
    List list;
  };
  // In the visit order 0, 1, 5, 4, 6, 7, 3, 2, word 4 is the first energy-4 word reached, so top-4
  // keeps it over 3 and 6. Target 2 stops at word 1, the first visit with energy at or below 2.
  const Case cases[] = {
      {"no parameters: best only, no list", {}, 1, 5, {}},
      {"all solutions", {{"all_sols", "1"}}, 1, 5, all},
      {"all_sols true", {{"all_sols", "true"}}, 1, 5, all},
      {"top-0 keeps every solution", {{"topk_sols", "0"}}, 1, 5, all},
      {"top-(-1) never fills", {{"topk_sols", "-1"}}, 1, 5, all},
      {"top-3", {{"topk_sols", "3"}}, 1, 5, {{1, 5}, {2, 1}, {3, 2}}},
      {"top-4: the first 4 reported of the tied energies", {{"topk_sols", "4"}}, 1, 5,
       {{1, 5}, {2, 1}, {3, 2}, {4, 4}}},
      {"best-energy list, value unread", {{"best_energy_sols", "0"}}, 1, 5, {{1, 5}}},
      {"best-energy mode wins over all_sols", {{"all_sols", "1"}, {"best_energy_sols", "x"}}, 1, 5, {{1, 5}}},
      {"all_sols over topk", {{"topk_sols", "2"}, {"all_sols", "1"}}, 1, 5, all},
      {"a later pair clears a flag", {{"all_sols", "1"}, {"all_sols", "0"}}, 1, 5, {}},
      {"all_sols YES is false", {{"all_sols", "YES"}}, 1, 5, {}},
      {"target stops at the first energy at or below it", {{"target_energy", "2"}}, 2, 1, {}},
      {"list modes ignore the target", {{"target_energy", "5"}, {"topk_sols", "1"}}, 1, 5, {{1, 5}}},
      {"verbose and callback flags alone", {{"verbose", "TRUE"}, {"enable_default_callback", "0"}}, 1, 5, {}},
  };
  Plugin<C, E> plugin(TestFixture::variant());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session<C, E> s(plugin, model_a());
    void* list = s.run(c.params);
    EXPECT_EQ(s.energy, c.energy);
    EXPECT_EQ(s.words[0], c.word);
    // The word past the model's one word is never written.
    EXPECT_EQ(s.words[1], TestFixture::S::kGuard);
    // A list comes back exactly when a list mode is set.
    EXPECT_EQ(list == nullptr, c.list.empty());
    if (list != nullptr) {
      EXPECT_EQ(s.take_list(list), c.list);
    }
    const auto info = s.info();
    EXPECT_EQ(info.at("var_count"), "3");
    EXPECT_EQ(info.at("term_count"), "5");
    // total_var_count sums the literals of all terms: 3 linear plus 2 × 2 quadratic gives 7.
    EXPECT_EQ(info.at("total_var_count"), "7");
    // The 3-variable search reports no CPU branches, unlike the 18-variable model below with 256.
    EXPECT_EQ(info.at("cpu_branches"), "0");
    EXPECT_EQ(info.at("gpu_branches"), "0");
  }
}

TYPED_TEST(ExhaustivePluginTest, ParameterErrorsLeaveTheRecordUntouched) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  Session<C, E> s(plugin, model_a());
  // Preset cells show that a rejected parameter list writes nothing to the record.
  s.energy = 77;
  s.words[0] = 99;
  EXPECT_THAT([&] { s.run({{"all_sols", "1"}, {"foo", "1"}}); },
              ThrowsMessage<std::runtime_error>(::testing::StrEq("ExhaustiveSolver: unknown parameter 'foo'")));
  // thread_count is not a parameter of this solver.
  EXPECT_THAT([&] { s.run({{"thread_count", "2"}}); },
              ThrowsMessage<std::runtime_error>(HasSubstr("unknown parameter 'thread_count'")));
  // A count with no number and a count beyond the parser's range raise the standard library's
  // conversion exceptions.
  EXPECT_THROW(s.run({{"topk_sols", "x"}}), std::invalid_argument);
  EXPECT_THROW(s.run({{"topk_sols", "99999999999"}}), std::out_of_range);
  EXPECT_EQ(s.energy, 77);
  EXPECT_EQ(s.words[0], 99u);
  // tts keeps its initial -1: no search started.
  EXPECT_EQ(s.tts, -1);
}

TYPED_TEST(ExhaustivePluginTest, TargetReadersOfTheBuild) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  // Model A starts at 5 and then reports 2 and 1: a target read as 5 or
  // more keeps the start, one in [2, 5) stops at 2, and one below 1 is
  // never reached.
  struct Case {
    const char* text;
    bool narrow_throws;  // std::stoll finds no number
    E narrow;            // the 32- and 64-bit-energy builds
    E wide;              // the 128-bit reader: no white space, no error
  };
  const Case cases[] = {
      {"12abc", false, 5, 5},
      {"2", false, 2, 2},
      {" 3", false, 2, 1},
      {"-4", false, 1, 1},
      {"abc", true, 0, 1},
      {"-", true, 0, 1},
      // -2^32 + 2: the 32-bit-energy builds keep the low 32 bits, 2.
      {"-4294967294", false, sizeof(E) == 4 ? E(2) : E(1), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Session<C, E> s(plugin, model_a());
    // Narrow builds throw where std::stoll reads no number. The wide reader never throws, and the
    // table shows it takes " 3", "abc" and "-" as a target never reached.
    if (!TestFixture::kWide && c.narrow_throws) {
      EXPECT_THROW(s.run({{"target_energy", c.text}}), std::invalid_argument);
      continue;
    }
    s.run({{"target_energy", c.text}});
    EXPECT_EQ(s.energy, TestFixture::kWide ? c.wide : c.narrow);
  }
}

TYPED_TEST(ExhaustivePluginTest, EmptyAndHigherDegreeModels) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  {
    SCOPED_TRACE("no variables");
    RawModel m;
    // No variables and no terms: only the constant.
    m.constant = 7;
    Session<C, E> s(plugin, m);
    // The search returns no list and the energy is the constant; with zero words nothing is
    // written, so the guard stays.
    EXPECT_EQ(s.run({}), nullptr);
    EXPECT_EQ(s.energy, 7);
    EXPECT_EQ(s.words[0], TestFixture::S::kGuard);
    void* list = s.run({{"all_sols", "1"}});
    // All-solutions mode lists the single empty assignment, reported as word 0.
    EXPECT_EQ(s.take_list(list), (std::vector<std::pair<E, uint64_t>>{{7, 0}}));
  }
  {
    SCOPED_TRACE("degrees 1, 3 and 4, an empty quadratic table");
    Session<C, E> s(plugin, model_b());
    EXPECT_EQ(s.run({}), nullptr);
    // Word 0 already has the minimum: 1 from the constant and −2 from !x0 !x1 !x2.
    EXPECT_EQ(s.energy, -1);
    EXPECT_EQ(s.words[0], 0u);
    // The first word visited is optimal, so the time to solution is exactly 0.
    EXPECT_EQ(s.tts, 0.0);
    void* list = s.run({{"best_energy_sols", "1"}});
    // Words 14 and 15 also reach −1, through −4 x1 x2 x3 and +2 x3.
    EXPECT_EQ(s.take_list(list), (std::vector<std::pair<E, uint64_t>>{{-1, 0}, {-1, 14}, {-1, 15}}));
  }
}

TYPED_TEST(ExhaustivePluginTest, ChunkedDenseModelAgainstTheEvaluator) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  const uint64_t seed = 16010;
  // The seed is printed on failure so the same model can be rebuilt.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const uint32_t n = 18;
  // Every variable linear and every pair coupled, magnitudes as large as C
  // allows while every energy stays inside E.
  const energy_t e_bound = to_big(IntTraits<E>::kMax) / energy_t(n * n);
  const energy_t c = to_big(IntTraits<C>::kMax) < e_bound ? to_big(IntTraits<C>::kMax) : e_bound;
  // Each magnitude is c minus 0 to 4, with a random sign.
  auto coefficient = [&] { return energy_t((rng() & 1) ? 1 : -1) * (c - energy_t(int(rng() % 5))); };
  RawModel m;
  m.n = n;
  m.tables.resize(2);
  // One linear term per variable, about a third of them on the negated literal.
  for (uint32_t a = 0; a < n; ++a) m.tables[0].push_back({{a | ((rng() % 3 == 0) ? kNegatedBit : 0)}, coefficient()});
  for (uint32_t a = 0; a < n; ++a) {
    for (uint32_t b = a + 1; b < n; ++b) {
      // Every pair a < b is coupled, with b negated about a quarter of the time.
      m.tables[1].push_back({{a, b | ((rng() % 4 == 0) ? kNegatedBit : 0)}, coefficient()});
    }
  }
  const MaskModel mm(m);
  // All 2^18 assignments, scored independently, give the reference order.
  const auto all = mm.sorted_all<E>();
  Plugin<C, E> plugin(TestFixture::variant());
  Session<C, E> s(plugin, m);
  // Before any search, no branches are counted.
  EXPECT_EQ(s.info().at("cpu_branches"), "0");
  EXPECT_EQ(s.run({}), nullptr);
  EXPECT_EQ(s.energy, all[0].first);
  // The word is checked through its energy, since another word may tie with the optimum.
  EXPECT_EQ(mm.energy_as<E>(s.words[0]), all[0].first);
  auto info = s.info();
  // At 18 variables the search splits into 256 = 2^8 CPU branches, and no GPU branch runs.
  EXPECT_EQ(info.at("cpu_branches"), "256");
  EXPECT_EQ(info.at("gpu_branches"), "0");
  EXPECT_EQ(info.at("term_count"), std::to_string(m.tables[0].size() + n * (n - 1) / 2));
  // The top five energies must match the reference; words are again checked through their
  // energies.
  const auto top = s.take_list(s.run({{"topk_sols", "5"}}));
  ASSERT_EQ(top.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(top[i].first, all[i].first) << i;
    EXPECT_EQ(mm.energy_as<E>(top[i].second), all[i].first) << i;
  }
}

TYPED_TEST(ExhaustivePluginTest, RecordAndListRules) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  Session<C, E> s(plugin, model_a());
  {
    SCOPED_TRACE("a record of two words gets the solution, then zeros");
    // A record longer than the model gets the solution in word 0 and zeros after it; the guard
    // past both stays.
    s.set_word_count(2);
    s.run({});
    EXPECT_EQ(s.words, (std::vector<uint64_t>{5, 0, Session<C, E>::kGuard}));
  }
  {
    SCOPED_TRACE("a record of no words gets none");
    s.set_word_count(0);
    s.run({});
    // With no words, only the energy is written.
    EXPECT_EQ(s.words, (std::vector<uint64_t>{Session<C, E>::kGuard}));
    EXPECT_EQ(s.energy, 1);
  }
  s.set_word_count(1);
  void* list = s.run({{"topk_sols", "2"}});
  ASSERT_EQ(plugin.list_count(list), 2u);
  s.energy = 42;
  s.words[0] = 42;
  typename Plugin<C, E>::Record rec = s.record();
  // Index 2 is one past a two-entry list; the failed read and the null-list read must leave the
  // record's preset 42s alone.
  EXPECT_THAT([&] { plugin.list_get(list, 2, &rec); },
              ThrowsMessage<std::out_of_range>(HasSubstr("ExhaustiveSolver: solution index 2")));
  EXPECT_THROW(plugin.list_get(nullptr, 0, &rec), std::out_of_range);
  EXPECT_EQ(s.energy, 42);
  EXPECT_EQ(s.words[0], 42u);
  // Null lists, solvers and info arrays are accepted by count, destroy and free.
  EXPECT_EQ(plugin.list_count(nullptr), 0u);
  plugin.list_destroy(list);
  plugin.list_destroy(nullptr);
  plugin.destroy(nullptr);
  plugin.free_info(nullptr);
  {
    SCOPED_TRACE("a null parameter array is no parameters");
    typename Plugin<C, E>::Record r = s.record();
    // A null parameter array runs like an empty one: best only, no list.
    EXPECT_EQ(plugin.search(s.solver, &r, nullptr), nullptr);
    EXPECT_EQ(s.energy, 1);
  }
}

TYPED_TEST(ExhaustivePluginTest, BadTablesFailAtCreate) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  RawModel m = model_a();
  // Literal 3 names a variable outside n = 3, and create rejects the table.
  m.tables[1][0].lits = {0, 3};
  using S = typename TestFixture::S;
  EXPECT_THAT([&] { S s(plugin, m); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("ExhaustiveSolver: invalid model table")));
}

// A build refuses at create a model whose energy range bound leaves its
// energy type; one whose bound reaches the type's limits exactly is
// searched exactly: its minimum and, in the all-solutions list, its
// maximum.
TYPED_TEST(ExhaustivePluginTest, EnergyRangeBoundsAtCreate) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  using S = typename TestFixture::S;
  Plugin<C, E> plugin(TestFixture::variant());
  const std::string width = std::to_string(IntTraits<E>::kBits) + "-bit energies";
  for (const EnergyBoundCase& c : energy_bound_cases<C, E>()) {
    SCOPED_TRACE(c.name);
    // A refused case names which bound leaves the type, and the message also names the energy
    // width.
    if (c.refused != nullptr) {
      EXPECT_THAT([&] { S s(plugin, c.model); },
                  ThrowsMessage<std::invalid_argument>(::testing::AllOf(
                      HasSubstr("ExhaustiveSolver: invalid model table: the energy range's " +
                                std::string(c.refused) + " bound"),
                      HasSubstr(width))));
      continue;
    }
    std::vector<std::pair<energy_t, uint64_t>> all;
    // The cases have three variables, so all 8 assignments are scored by the raw model's own
    // evaluator.
    for (uint64_t a = 0; a < 8; ++a) all.emplace_back(c.model.energy({a}), a);
    std::sort(all.begin(), all.end());
    S s(plugin, c.model);
    EXPECT_EQ(s.run({}), nullptr);
    EXPECT_EQ(to_big(s.energy), all.front().first);
    EXPECT_EQ(c.model.energy({s.words[0]}), all.front().first);
    const auto list = s.take_list(s.run({{"all_sols", "1"}}));
    ASSERT_EQ(list.size(), 8u);
    // The sorted all-solutions list must match every energy, including the last, the maximum,
    // which reaches the type's limit.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(to_big(list[i].first), all[i].first) << i;
  }
}

// The callback is a plain function with no state of its own, so counts live in statics while the
// owner pointer carries the per-test log.
struct CallbackLog {
  static inline std::vector<std::string> lines;
  static inline int calls = 0;
  template <class E>
  static void record(void* owner, const void* energy, const uint64_t* words, double tts) {
    ++calls;
    auto* log = static_cast<std::vector<std::pair<E, uint64_t>>*>(owner);
    // Only word 0 is logged; the models here fit in one word.
    log->emplace_back(*static_cast<const E*>(energy), words[0]);
    EXPECT_GE(tts, 0.0);
  }
  static void fail(void*, const void*, const uint64_t*, double) { throw std::runtime_error("callback failed"); }
};

TYPED_TEST(ExhaustivePluginTest, CallbackAndDefaultLines) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  // Registration holds for the whole plug-in, not one session; it is cleared at the end so later
  // tests see none.
  plugin.register_callback(&CallbackLog::record<E>);
  std::vector<std::pair<E, uint64_t>> log;
  {
    Session<C, E> s(plugin, model_a(), &log);
    ::testing::internal::CaptureStdout();
    s.run({{"enable_default_callback", "1"}});
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The default callback prints one line per improvement, with times to three decimals; the
    // start energy 5 is not reported.
    EXPECT_THAT(out, ::testing::MatchesRegex("TTS = [0-9]+\\.[0-9]{3}s Energy = 2\nTTS = [0-9]+\\.[0-9]{3}s Energy = 1\n"));
    // The registered callback sees the same two improvements, at words 1 and 5.
    EXPECT_EQ(log, (std::vector<std::pair<E, uint64_t>>{{2, 1}, {1, 5}}));
  }
  {
    SCOPED_TRACE("no owner: never called");
    const int calls = CallbackLog::calls;
    Session<C, E> s(plugin, model_a(), nullptr);
    s.run({});
    // With a null owner the callback is never invoked.
    EXPECT_EQ(CallbackLog::calls, calls);
  }
  {
    SCOPED_TRACE("a callback failing on a worker thread reaches the caller");
    plugin.register_callback(&CallbackLog::fail);
    std::mt19937_64 rng(16011);
    // The exception thrown inside the search must come out of run with its message unchanged.
    Session<C, E> s(plugin, random_model(rng, 17, 2, 30, 40), &log);
    EXPECT_THAT([&] { s.run({}); }, ThrowsMessage<std::runtime_error>(::testing::StrEq("callback failed")));
  }
  plugin.register_callback(nullptr);
}

// Searches on one solver are meant to run one at a time; two that overlap
// still each find the optimum, and the branch counts they both leave are
// no data race (the ThreadSanitizer run checks this).
TEST(ExhaustivePluginConcurrency, TwoSearchesOnOneSolver) {
  using C = int32_t;
  using E = int64_t;
  Plugin<C, E> plugin("c32e64");
  std::mt19937_64 rng(16014);
  const RawModel m = random_model(rng, 17, 3, 40, 30);
  const MaskModel mm(m);
  const E optimum = mm.sorted_all<E>().front().first;
  Session<C, E> s(plugin, m);
  const KeyValue no_params[] = {{nullptr, nullptr}};
  std::vector<E> found(2, 0);
  std::vector<uint64_t> words(2, 0);
  // Each thread runs up to three rounds and stops at the first wrong energy, leaving it for the
  // checks after join.
  auto searches = [&](int i) {
    for (int round = 0; round < 3; ++round) {
      uint32_t n = 17;
      uint32_t w = 1;
      double tts = -1;
      // Each thread has its own record cells; only the solver is shared.
      typename Plugin<C, E>::Record rec{&n, &w, &found[i], &words[i], &tts};
      plugin.search(s.solver, &rec, no_params);
      if (found[i] != optimum) return;
      (void)s.info();
    }
  };
  std::thread other(searches, 1);
  searches(0);
  other.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(found[i], optimum) << i;
    EXPECT_EQ(mm.energy_as<E>(words[i]), optimum) << i;
  }
  // After up to six searches the count is still 256: it holds one search's branches, not a sum.
  EXPECT_EQ(s.info().at("cpu_branches"), "256");
}

TEST(ExhaustiveGpuSeam, AContextOnlyForLargeModelsAndANonZeroRequest) {
  struct Case {
    uint32_t n;
    int32_t request;
    bool built;
  };
  // Below 17 variables no context is built, and a request of 0 turns it off; from 17 on, both -1
  // and 1 build it.
  const Case cases[] = {{16, -1, false}, {17, 0, false}, {17, -1, true}, {40, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " request " + std::to_string(c.request));
    bool called = false;
    exhaustive::gpu_context_for(c.n, c.request, [&]() -> const int* {
      called = true;
      return nullptr;
    });
    EXPECT_EQ(called, c.built);
  }
  // A factory that throws yields a null context rather than an error.
  EXPECT_EQ(exhaustive::gpu_context_for(20, -1, []() -> const int* { throw std::runtime_error("no device"); }),
            nullptr);
}

}  // namespace
}  // namespace vexo::testing_support
