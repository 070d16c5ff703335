// Solver results: filling from out-records and solution lists (pair order,
// exact big energies, the plug-in's list and info released on every path),
// the C accessors with their index checks, the word hand-overs (steal and
// to-sol) and run_time under a decimal-comma locale. The plug-in side is
// simulated in-process by plain functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/easy_solver_result.hpp"
#include "binding/result_filler.hpp"
#include "comma_locale.hpp"
#include "core/expr_impl.hpp"
#include "core/model_impl.hpp"
#include "core/sol_impl.hpp"
#include "core/term_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::ThrowsMessage;
using vexo::energy_t;

// Returns sign * (2^bits - 1). For example, big(-1, 100) has two limbs, 64 ones and then 36 ones
// (0xFFFFFFFFF), as BigEnergiesAndListOrder checks.
energy_t big(int sign, unsigned bits) { return sign * ((energy_t(1) << bits) - 1); }

// A simulated plug-in solution list.
struct FakeList {
  // One list entry: the energy, the time and the packed bit words that the getters copy out.
  struct Entry {
    energy_t energy;
    double tts;
    std::vector<uint64_t> words;
  };
  std::vector<Entry> entries;
  // Index at which fake_get throws; the default -1 never matches.
  int throw_at = -1;
  // Counts destroy calls. The list lives on the test's stack, so destroying it only counts.
  int destroyed = 0;
};

// Entry count reported to the fill functions.
uint64_t fake_count(void* l) { return static_cast<FakeList*>(l)->entries.size(); }

// Writes the energy twice, as a plug-in replacing an earlier value would.
template <class Record>
void fake_get(void* l, uint64_t i, Record* out) {
  auto* list = static_cast<FakeList*>(l);
  // Simulates a failing read at throw_at; an index past the end also throws, from at().
  if (static_cast<int>(i) == list->throw_at) throw std::out_of_range("fake list get");
  const auto& e = list->entries.at(i);
  // The first write is replaced by the second, so a result still holding energy + 1 would show
  // that the first value was kept.
  vexo::write_out(out->energy, e.energy + 1);
  vexo::write_out(out->energy, e.energy);
  *out->tts = e.tts;
  // Copies every word of the entry, so the record must have room for all of them.
  std::copy(e.words.begin(), e.words.end(), out->words);
}

// The kiln record holds its fields directly rather than through pointers; the last argument is
// ignored here.
void fake_kiln_get(void* l, uint64_t i, KilnSolABI* out, uint32_t) {
  const auto& e = static_cast<FakeList*>(l)->entries.at(i);
  vexo::write_out(&out->energy, e.energy);
  out->tts = e.tts;
  std::copy(e.words.begin(), e.words.end(), out->words);
}

void fake_destroy(void* l) { ++static_cast<FakeList*>(l)->destroyed; }

// A simulated information array: malloc'd pairs of strdup'd texts.
int g_info_freed = 0;
// Pairs copied by the next fake_get_info call, laid out as key, value, ... and ended by a null
// key.
const char* const* g_info_pairs = nullptr;
// The last array handed out, kept so that a test can release it when no free-info function is
// given.
vexo::KeyValue* g_last_info = nullptr;

// Copies the n pairs into a malloc'd array of n + 1 entries whose last entry has a null key and a
// null value; with zero pairs the array is just the terminator.
vexo::KeyValue* fake_get_info(void*) {
  size_t n = 0;
  while (g_info_pairs[2 * n] != nullptr) ++n;
  auto* a = static_cast<vexo::KeyValue*>(std::malloc(sizeof(vexo::KeyValue) * (n + 1)));
  for (size_t i = 0; i < n; ++i) a[i] = {strdup(g_info_pairs[2 * i]), strdup(g_info_pairs[2 * i + 1])};
  a[n] = {nullptr, nullptr};
  g_last_info = a;
  return a;
}

void fake_free_info(vexo::KeyValue* a) {
  // Walks up to the null-key terminator, freeing both strings of each pair and then the array;
  // g_info_freed counts whole arrays.
  for (auto* p = a; p->key != nullptr; ++p) {
    std::free(const_cast<char*>(p->key));
    std::free(const_cast<char*>(p->value));
  }
  std::free(a);
  ++g_info_freed;
}

// Wraps a list with its count and destroy callbacks; a null list gives a result with no entries,
// as NoListAndNoWords checks.
vexo::PluginSolutionList list_of(FakeList* l) { return {l, fake_count, fake_destroy}; }

std::vector<std::string> keys_of(const EasySolverResult* r) {
  std::vector<std::string> keys;
  for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r); ++i)
    keys.emplace_back(vexo_easy_solver_result_info_key(r, i));
  return keys;
}

struct ResultDeleter {
  void operator()(EasySolverResult* r) const { vexo_easy_solver_result_destroy(r); }
};
using ResultPtr = std::unique_ptr<EasySolverResult, ResultDeleter>;

// Fills a result for n searched variables with energy best, tts 1.5 and word i = 0xA0 + i. The
// record holds one word per 64 variables, rounded up: 100 variables give two words, 150 give three
// and 0 give none.
ResultPtr five_cell_result(uint32_t n, const energy_t& best, FakeList* list, const vexo::PluginInfoSource& info,
                           double run_time = 0.25) {
  EasySolverABI rec(n);
  vexo::write_out(rec.energy, best);
  *rec.tts = 1.5;
  for (uint32_t i = 0; i < *rec.word_count; ++i) rec.words[i] = 0xA0 + i;
  return ResultPtr(vexo::fill_five_cell_result<EasySolverABI>(rec, list_of(list), fake_get<EasySolverABI>,
                                                               run_time, info));
}

// run_time always comes first, the plug-in pairs follow in their own order, and os, cpu, gpu, ram
// close the list; the kiln form inserts mode right after run_time.
TEST(EasySolverResultTest, PairOrder) {
  const char* plugin_pairs[] = {"flip_count", "12", "version", "2026.04.06", nullptr};
  const char* no_pairs[] = {nullptr};
  const vexo::PluginInfoSource with_info{nullptr, fake_get_info, fake_free_info};
  struct Case {
    const char* name;
    bool kiln;
    const char* const* pairs;
    vexo::PluginInfoSource info;
    std::vector<std::string> keys;
    int freed;
  } cases[] = {
      {"five-cell without get-info", false, no_pairs, {}, {"run_time", "os", "cpu", "gpu", "ram"}, 0},
      {"five-cell with info",
       false,
       plugin_pairs,
       with_info,
       {"run_time", "flip_count", "version", "os", "cpu", "gpu", "ram"},
       1},
      {"empty info array still freed", false, no_pairs, with_info, {"run_time", "os", "cpu", "gpu", "ram"}, 1},
      {"get-info without free-info",
       false,
       plugin_pairs,
       {nullptr, fake_get_info, nullptr},
       {"run_time", "flip_count", "version", "os", "cpu", "gpu", "ram"},
       0},
      {"kiln", true, plugin_pairs, with_info, {"run_time", "mode", "flip_count", "version", "os", "cpu", "gpu", "ram"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fake_get_info reads these globals, so they are reset for each case.
    g_info_pairs = c.pairs;
    g_info_freed = 0;
    FakeList list;
    ResultPtr r;
    if (c.kiln) {
      KilnSolABI rec(1);
      // The kiln fill takes the mode text directly, and it is expected back as info value 1.
      r.reset(vexo::fill_kiln_result(rec, 3, list_of(&list), fake_kiln_get, 0.25, "CPU", c.info));
    } else {
      r = five_cell_result(3, 0, &list, c.info);
    }
    EXPECT_EQ(keys_of(r.get()), c.keys);
    EXPECT_EQ(g_info_freed, c.freed);
    // The list is empty, yet it is still destroyed exactly once on every path.
    EXPECT_EQ(list.destroyed, 1);
    EXPECT_STREQ(vexo_easy_solver_result_info_value(r.get(), 0), "0.250000");
    if (c.kiln) {
      EXPECT_STREQ(vexo_easy_solver_result_info_value(r.get(), 1), "CPU");
    }
    // Without a free-info entry the array stays the plug-in's; this
    // simulated plug-in releases it itself.
    if (c.info.get_info != nullptr && c.info.free_info == nullptr) fake_free_info(g_last_info);
  }
}

TEST(EasySolverResultTest, BigEnergiesAndListOrder) {
  FakeList list;
  list.entries = {{big(-1, 100), 0.5, {1, 2}}, {big(1, 200), 0.75, {3, 4}}, {0, 1.0, {5, 6}}};
  // 100 variables make two words, so bits()[1] is 0xA1.
  const ResultPtr r = five_cell_result(100, big(-1, 100), &list, {});
  vexo::abi_bigint out;
  vexo_easy_solver_result_energy(r.get(), &out);
  vexo_easy_solver_result_energy(r.get(), &out);  // the first limbs are freed, not leaked
  EXPECT_EQ(out.sign, -1);
  // 2^100 - 1 needs two 64-bit limbs: all ones, then the low 36 bits.
  ASSERT_EQ(out.limb_count, 2u);
  EXPECT_EQ(out.limbs[0], ~uint64_t{0});
  EXPECT_EQ(out.limbs[1], 0xFFFFFFFFFull);
  EXPECT_EQ(vexo_easy_solver_result_tts(r.get()), 1.5);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.get())[1], 0xA1u);
  ASSERT_EQ(vexo_easy_solver_result_topk_count(r.get()), 3u);
  for (uint64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    vexo_easy_solver_result_topk_energy(r.get(), i, &out);
    // Entries come back in list order, each energy exact even beyond 64 bits.
    EXPECT_EQ(vexo::to_energy(out), list.entries[i].energy);
    EXPECT_EQ(vexo_easy_solver_result_topk_tts(r.get(), i), list.entries[i].tts);
    const uint64_t* w = vexo_easy_solver_result_topk_bits(r.get(), i);
    EXPECT_THAT(std::vector<uint64_t>(w, w + 2), ElementsAreArray(list.entries[i].words));
  }
  vexo_easy_solver_result_topk_energy(r.get(), 2, &out);
  // Zero comes out as sign 0 with no limbs, so the free below receives null.
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.limbs, nullptr);
  std::free(out.limbs);
  EXPECT_EQ(list.destroyed, 1);
}

TEST(EasySolverResultTest, NoListAndNoWords) {
  // A null list gives no entries and zero variables give no words, so bits() is null.
  const ResultPtr r = five_cell_result(0, 5, nullptr, {});
  EXPECT_EQ(vexo_easy_solver_result_topk_count(r.get()), 0u);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.get()), nullptr);
  FakeList empty;
  const ResultPtr r2 = five_cell_result(0, 5, &empty, {});
  EXPECT_EQ(empty.destroyed, 1) << "an empty list is destroyed once";
  // Destroying null must be accepted.
  vexo_easy_solver_result_destroy(nullptr);
}

TEST(EasySolverResultTest, FailingListReadReleasesEverything) {
  FakeList list;
  list.entries = {{big(1, 90), 0.1, {7, 8}}, {big(-1, 90), 0.2, {9, 9}}};
  // Reading entry 1 throws; the fill must pass the exception on and still destroy the plug-in list
  // once.
  list.throw_at = 1;
  EXPECT_THROW(five_cell_result(70, big(1, 130), &list, {}), std::out_of_range);
  EXPECT_EQ(list.destroyed, 1);
}

TEST(EasySolverResultTest, IndexChecks) {
  FakeList list;
  list.entries = {{1, 0.1, {1}}};
  const ResultPtr r = five_cell_result(1, 0, &list, {});
  vexo::abi_bigint out;
  std::vector<uint64_t> v;
  // info_count is the first invalid info index.
  const uint64_t info_n = vexo_easy_solver_result_info_count(r.get());
  EXPECT_THAT([&] { vexo_easy_solver_result_topk_energy(r.get(), 1, &out); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_topk_energy")));
  EXPECT_THAT([&] { vexo_easy_solver_result_topk_tts(r.get(), 1); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_topk_tts")));
  EXPECT_THAT([&] { vexo_easy_solver_result_topk_bits(r.get(), 7); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_topk_bits")));
  EXPECT_THAT([&] { vexo_easy_solver_result_steal_topk_bits(r.get(), 1, &v); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_steal_topk_bits")));
  EXPECT_THAT([&] { vexo_easy_solver_result_info_key(r.get(), info_n); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_info_key")));
  EXPECT_THAT([&] { vexo_easy_solver_result_info_value(r.get(), info_n); },
              ThrowsMessage<std::out_of_range>(HasSubstr("vexo_easy_solver_result_info_value")));
  // The failed topk_energy call wrote no limbs into out.
  EXPECT_EQ(out.limbs, nullptr);
}

TEST(EasySolverResultTest, StealExchangesWords) {
  FakeList list;
  list.entries = {{3, 0.1, {11, 12, 13}}};
  const ResultPtr r = five_cell_result(150, 0, &list, {});
  std::vector<uint64_t> empty;
  // Stealing into an empty vector swaps the contents: the caller gets the three words of 150
  // variables, and the result is left with none.
  vexo_easy_solver_result_steal_bits(r.get(), &empty);
  EXPECT_THAT(empty, ElementsAre(0xA0, 0xA1, 0xA2));
  EXPECT_EQ(vexo_easy_solver_result_bits(r.get()), nullptr);
  std::vector<uint64_t> mine = {1, 2, 3};
  const uint64_t* buffer = mine.data();
  // The exchange works both ways, so the result now holds the caller's buffer at the same address.
  vexo_easy_solver_result_steal_topk_bits(r.get(), 0, &mine);
  EXPECT_THAT(mine, ElementsAre(11, 12, 13));
  EXPECT_EQ(vexo_easy_solver_result_topk_bits(r.get(), 0), buffer) << "the result keeps the caller's buffer";
}

// Builds a term with coefficient c over the given ids.
TermImpl term(int64_t c, std::initializer_list<uint32_t> ids) {
  const std::vector<uint32_t> v(ids);
  return TermImpl(energy_t(c), v.data(), static_cast<uint32_t>(v.size()));
}

TEST(EasySolverResultTest, ToSolution) {
  // 7 - 5 x0 + 3 x1 + 2 x0 x1 over ids 40, 41; the plug-in reports x0 = 1.
  auto model = std::make_unique<ModelImpl>(ExprImpl::build(energy_t(7), term(-5, {40}), term(3, {41}), term(2, {40, 41})));
  FakeList list;
  // The entry's word 2 sets only x1, which would evaluate to 7 + 3 = 10, but the entry reports
  // 2^100 - 1 and the solution keeps that value.
  list.entries = {{big(1, 100), 0.5, {2}}};
  EasySolverABI rec(2);
  vexo::write_out(rec.energy, energy_t(2));
  *rec.tts = 0.125;
  // Word 1 sets only x0, so the model gives 7 - 5 = 2, which equals the reported best energy that
  // raw_compute_energy confirms below.
  rec.words[0] = 1;
  const ResultPtr r(vexo::fill_five_cell_result<EasySolverABI>(rec, list_of(&list), fake_get<EasySolverABI>, 0.0, {}));

  SolImpl* sol = vexo_easy_solver_result_to_sol(r.get(), model.get());
  SolImpl* entry = vexo_easy_solver_result_topk_to_sol(r.get(), 0, model.get());
  model.reset();  // the solutions hold their own copies
  EXPECT_EQ(vexo_sol_get(sol, 40), 1);
  EXPECT_EQ(vexo_sol_get(sol, 41), 0);
  EXPECT_TRUE(vexo_sol_energy_valid(sol));
  EXPECT_EQ(sol->energy(), 2);
  EXPECT_EQ(vexo_sol_tts(sol), 0.125);
  EXPECT_EQ(sol->raw_compute_energy(), 2) << "the reported energy matches the words";
  EXPECT_EQ(vexo_sol_get(entry, 41), 1);
  EXPECT_EQ(entry->energy(), big(1, 100)) << "the energy is taken as reported, not evaluated";
  // Both conversions took their words, leaving the result with none.
  EXPECT_EQ(vexo_easy_solver_result_bits(r.get()), nullptr);
  EXPECT_EQ(vexo_easy_solver_result_topk_bits(r.get(), 0), nullptr);
  vexo::abi_bigint out;
  vexo_easy_solver_result_energy(r.get(), &out);
  EXPECT_EQ(vexo::to_energy(out), 2) << "energy and time stay with the result";
  std::free(out.limbs);
  EXPECT_EQ(vexo_easy_solver_result_tts(r.get()), 0.125);
  vexo_sol_destroy(sol);
  vexo_sol_destroy(entry);
}

// A model with ids 100 .. 100 + n - 1, each variable in one term.
ModelImpl model_over(uint32_t n) {
  ExprImpl e;
  // One term 1 * x per id, so the model has exactly n variables.
  for (uint32_t i = 0; i < n; ++i) e.push_term(term(1, {100 + i}));
  return ModelImpl(e);
}

// A to-sol call takes the words only over a model of the searched size and
// only when no bit stands at or past that size: equal word counts alone
// would let a 3-variable result become a valid solution of a 1-variable
// model. A refused call keeps the words; accepted words are taken once.
TEST(EasySolverResultTest, ToSolutionRefusesAnotherModelOrStrayBits) {
  const uint64_t all = ~uint64_t{0};
  struct Case {
    const char* name;
    uint32_t searched;  // variables of the searched model
    std::vector<uint64_t> words;
    uint32_t model_vars;
    const char* refusal;  // null when the conversion goes through
  } cases[] = {
      {"3 variables onto 1", 3, {0b101}, 1, "searched over 3 variables but the model has 1"},
      {"1 variable onto 3", 1, {0b1}, 3, "searched over 1 variables but the model has 3"},
      {"2 variables onto 65", 2, {0b10}, 65, "searched over 2 variables but the model has 65"},
      {"stray bit past 1", 1, {0b10}, 1, "sets a bit at or past variable 1"},
      {"stray top bit past 63", 63, {uint64_t{1} << 63}, 63, "sets a bit at or past variable 63"},
      {"stray bit in the second word", 65, {0, 0b10}, 65, "sets a bit at or past variable 65"},
      {"same size", 3, {0b101}, 3, nullptr},
      {"full word", 64, {all}, 64, nullptr},
      {"two words", 65, {all, 1}, 65, nullptr},
  };
  for (const Case& c : cases) {
    // Each case runs on the best solution and on list entry 0, and both carry the same words.
    for (bool entry : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (entry ? ", list entry" : ", best"));
      const ModelImpl model = model_over(c.model_vars);
      FakeList list;
      list.entries = {{7, 0.5, c.words}};
      // The record is sized by the searched count, not by the model.
      EasySolverABI rec(c.searched);
      vexo::write_out(rec.energy, energy_t(7));
      std::copy(c.words.begin(), c.words.end(), rec.words);
      const ResultPtr r(
          vexo::fill_five_cell_result<EasySolverABI>(rec, list_of(&list), fake_get<EasySolverABI>, 0.0, {}));
      const char* function = entry ? "vexo_easy_solver_result_topk_to_sol" : "vexo_easy_solver_result_to_sol";
      const auto convert = [&] {
        return entry ? vexo_easy_solver_result_topk_to_sol(r.get(), 0, &model)
                     : vexo_easy_solver_result_to_sol(r.get(), &model);
      };
      const auto bits = [&] {
        return entry ? vexo_easy_solver_result_topk_bits(r.get(), 0) : vexo_easy_solver_result_bits(r.get());
      };
      if (c.refusal != nullptr) {
        // The message must name both the called function and the reason for the refusal.
        EXPECT_THAT(convert, ThrowsMessage<std::invalid_argument>(AllOf(HasSubstr(function), HasSubstr(c.refusal))));
        ASSERT_NE(bits(), nullptr) << "a refused call keeps the words";
        EXPECT_THAT(std::vector<uint64_t>(bits(), bits() + c.words.size()), ElementsAreArray(c.words));
        continue;
      }
      SolImpl* s = convert();
      // Bit i sits in word i / 64 at position i % 64 and maps to id 100 + i; in the "two words"
      // case, bit 64 is the lowest bit of word 1.
      for (uint32_t i = 0; i < c.searched; ++i)
        EXPECT_EQ(vexo_sol_get(s, 100 + i), static_cast<int>((c.words[i / 64] >> (i % 64)) & 1)) << i;
      EXPECT_EQ(s->energy(), 7);
      vexo_sol_destroy(s);
      EXPECT_EQ(bits(), nullptr);
      // A second conversion throws because the words were already taken.
      EXPECT_THROW(convert(), std::invalid_argument) << "words handed out once";
    }
  }
}

TEST(EasySolverResultTest, RunTimeIgnoresTheLocale) {
  std::string text;
  {
    // The comma locale holds only inside this block, and the destructor restores the old one even
    // when GTEST_SKIP leaves the test early.
    vexo::test::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale available";
    const ResultPtr r = five_cell_result(0, 0, nullptr, {}, 0.5);
    // The text is copied while r still exists, because r is destroyed at the end of the block.
    text = vexo_easy_solver_result_info_value(r.get(), 0);
  }
  EXPECT_EQ(text, "0.500000");
}

TEST(EasySolverResultTest, RunTimeFormat) {
  // Each value must print as digits, a point and exactly six decimals; 1e-9 then reads 0.000000
  // and 0.0 reads the same.
  for (double t : {0.0, 0.25, 1234.5678915, 1e-9}) {
    const ResultPtr r = five_cell_result(0, 0, nullptr, {}, t);
    EXPECT_THAT(vexo_easy_solver_result_info_value(r.get(), 0), MatchesRegex("[0-9]+\\.[0-9]{6}")) << t;
  }
}

}  // namespace
