// The five easy-solver builds through their own C entries, opened from the
// build directory as the core would open them: small random models solved
// to their brute-forced optimum, the list and information protocols, and a
// throwing callback reaching the caller of the search entry; and the cppint
// build's 64-bit, 128-bit and unbounded search paths.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "plugin_entries.hpp"
#include "solvers/easy_solver_impl/easy_narrowing_solver.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/c/solver.h"
#include "vexo/key_value.hpp"
#include "vexo/out_record.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;
using vexo::KeyValue;
using namespace vexo::testing_support;

// The build's energy as the entries hand it out.
template <class E>
using OutOf = std::conditional_t<std::is_same_v<E, energy_t>, vexo::abi_bigint, E>;

template <class C, class E>
struct Plugin
    : PluginEntries<vexo::OutRecord<OutOf<E>>, EasySolverCallback,
                    void* (*)(void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*,
                              const C* const*)> {
  using Out = OutOf<E>;
  using Record = vexo::OutRecord<Out>;
  explicit Plugin(const std::string& variant)
      : Plugin::PluginEntries(std::string(VEXO_PLUGIN_DIR) + "/libquicksolve_" + variant + ".so",
                              "vexo_easy_solver_") {}
};

// One solver of a plug-in over a raw model, with the cells a core owns.
template <class C, class E>
struct Session {
  using P = Plugin<C, E>;
  using Out = typename P::Out;
  Session(const P& p, const RawModel& m, void* owner = nullptr) : plugin(p), tables(m), n(m.n), w((m.n + 63) / 64) {
    const uint32_t d = static_cast<uint32_t>(tables.counts.size());
    solver = p.create(owner, m.n, d, &tables.constant, d ? tables.counts.data() : nullptr,
                      d ? tables.lits.data() : nullptr, d ? tables.coeffs.data() : nullptr);
    words.assign(w + 1, 0);
  }
  ~Session() {
    plugin.destroy(solver);
    release_out(energy);
  }
  void* run(std::vector<std::pair<std::string, std::string>> params) {
    std::vector<KeyValue> kv;
    for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
    kv.push_back({nullptr, nullptr});
    typename P::Record rec{&n, &w, &energy, words.data(), &tts};
    return plugin.search(solver, &rec, kv.data());
  }
  std::vector<uint64_t> best_words() const { return std::vector<uint64_t>(words.begin(), words.begin() + w); }

  const P& plugin;
  Tables<C, E> tables;
  uint32_t n, w;
  void* solver;
  Out energy{};
  std::vector<uint64_t> words;
  double tts = -1;
};

template <class V>
class EasyPluginTest : public ::testing::Test {
 protected:
  using C = typename V::C;
  using E = typename V::E;
  static std::string variant() { return VariantNames::template GetName<V>(0); }
};
using Builds = ::testing::Types<C16E32, C32E32, C32E64, C128E128, CppInt>;
TYPED_TEST_SUITE(EasyPluginTest, Builds, VariantNames);

TYPED_TEST(EasyPluginTest, SolvesSmallModelsExactly) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  for (uint64_t seed = 100; seed < 106; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const RawModel m = random_model(rng, 2 + static_cast<uint32_t>(rng() % 9), 4, 40, 6);
    const energy_t best = brute_force_min(m);
    Session<C, E> s(plugin, m);
    void* list = s.run({{"target_energy", best.str()}, {"time_limit", "20"}});
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(out_to_big(s.energy), best);
    EXPECT_EQ(m.energy(s.best_words()), best);
    EXPECT_EQ(s.words[s.w], 0u) << "wrote past the word buffer";
  }
}

TYPED_TEST(EasyPluginTest, ListsAndInformation) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  using Out = OutOf<E>;
  Plugin<C, E> plugin(TestFixture::variant());
  std::mt19937_64 rng(9);
  const RawModel m = random_model(rng, 7, 3, 20, 6);
  Session<C, E> s(plugin, m);
  void* list = s.run({{"topk_sols", "4"}, {"time_limit", "0.1"}, {"verbose", "1"}});
  ASSERT_NE(list, nullptr);
  const uint64_t count = plugin.list_count(list);
  ASSERT_GE(count, 1u);
  ASSERT_LE(count, 4u);
  Out cell{};
  std::vector<uint64_t> w(2, 0);
  double t = -1;
  typename Plugin<C, E>::Record rec{&s.n, &s.w, &cell, w.data(), &t};
  for (uint64_t i = 0; i < count; ++i) {
    plugin.list_get(list, i, &rec);
    EXPECT_EQ(m.energy({w[0]}), out_to_big(cell)) << i;
    EXPECT_GE(t, 0.0);
  }
  release_out(cell);
  const std::string message = "vector::_M_range_check: __n (which is " + std::to_string(count) +
                              ") >= this->size() (which is " + std::to_string(count) + ")";
  EXPECT_THAT([&] { plugin.list_get(list, count, &rec); }, ThrowsMessage<std::out_of_range>(message));
  // A list outlives the next search of its solver.
  EXPECT_EQ(s.run({{"time_limit", "0.02"}}), nullptr);
  plugin.list_get(list, count - 1, &rec);
  EXPECT_EQ(m.energy({w[0]}), out_to_big(cell));
  release_out(cell);
  plugin.list_destroy(list);
  EXPECT_EQ(plugin.list_count(nullptr), 0u);
  plugin.list_destroy(nullptr);
  plugin.destroy(nullptr);

  KeyValue* info = plugin.get_info(s.solver);
  std::vector<std::string> keys;
  for (KeyValue* p = info; p->key != nullptr; ++p) keys.push_back(p->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"flip_count", "var_count", "term_count", "total_var_count", "version",
                                            "cpu_name", "cpu_threads", "total_ram", "hostname"}));
  EXPECT_STREQ(info[1].value, "7");
  // Only the unbounded build has a core of its variant in this process.
  if (TestFixture::variant() == "cppint") {
    EXPECT_STREQ(info[4].value, vexo_const_str("version"));
  } else {
    for (int i = 4; i < 9; ++i) EXPECT_STREQ(info[i].value, "(unknown)") << keys[i];
  }
  plugin.free_info(info);
  plugin.free_info(nullptr);
}

TYPED_TEST(EasyPluginTest, ZeroEnergyIsHandedOutWithoutLimbs) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  RawModel m;
  m.n = 2;
  m.tables.resize(1);
  m.tables[0] = {{{0}, 3}, {{1}, 4}};
  Session<C, E> s(plugin, m);
  if constexpr (std::is_same_v<E, energy_t>) s.energy = vexo::abi_bigint(energy_t(-5) << 70);
  void* list = s.run({{"best_energy_sols", ""}, {"target_energy", "0"}, {"time_limit", "0"}});
  EXPECT_EQ(out_to_big(s.energy), 0);
  if constexpr (std::is_same_v<E, energy_t>) {
    EXPECT_EQ(s.energy.sign, 0);
    EXPECT_EQ(s.energy.limb_count, 0u);
    EXPECT_EQ(s.energy.limbs, nullptr);
  }
  // The all-zero start meets the target before any flip: nothing collected.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(s.tts, 0.0);
}

std::atomic<int> callback_calls{0};
double refusing_callback(void*, const void*, const uint64_t*, uint32_t, double) {
  ++callback_calls;
  throw std::range_error("progress sink closed");
}

TYPED_TEST(EasyPluginTest, ThrowingCallbackReachesTheCaller) {
  using C = typename TestFixture::C;
  using E = typename TestFixture::E;
  Plugin<C, E> plugin(TestFixture::variant());
  std::mt19937_64 rng(21);
  RawModel m = random_model(rng, 30, 2, 30, 40);
  m.tables[0].push_back({{0}, -1000});  // the first flip of x0 is a new best
  Session<C, E> s(plugin, m);
  callback_calls = 0;
  plugin.register_callback(&refusing_callback);
  EXPECT_THAT([&] { s.run({{"time_limit", "10"}, {"thread_count", "4"}}); },
              ThrowsMessage<std::range_error>(HasSubstr("progress sink closed")));
  plugin.register_callback(nullptr);
  EXPECT_GE(callback_calls.load(), 1);
}


// The cppint build searches in int64_t, __int128 or unbounded integers as
// the model's bound S = |constant| + sum |coefficient| allows; every path
// must hand out the same exact values. The path taken is read from the
// solver behind the entries' handle.
using CppIntPlugin = Plugin<energy_t, energy_t>;
using CppIntSession = Session<energy_t, energy_t>;

int search_bits(const CppIntSession& s) {
  return static_cast<const vexo::easy::EasyNarrowingSolver*>(s.solver)->search_bits();
}

energy_t pow2(unsigned k) { return energy_t(1) << k; }

std::string info_value(const CppIntPlugin& p, const CppIntSession& s, const std::string& key) {
  KeyValue* info = p.get_info(s.solver);
  std::string value;
  for (KeyValue* kv = info; kv->key != nullptr; ++kv) {
    if (key == kv->key) value = kv->value;
  }
  p.free_info(info);
  return value;
}

// What the registered callback received, checked after the search.
std::mutex reported_mutex;
std::vector<std::pair<energy_t, std::vector<uint64_t>>> reported;
double recording_callback(void*, const void* energy, const uint64_t* words, uint32_t, double) {
  std::lock_guard<std::mutex> lock(reported_mutex);
  reported.emplace_back(vexo::to_energy(*static_cast<const vexo::abi_bigint*>(energy)),
                        std::vector<uint64_t>(words, words + 1));
  return 0.0;
}

// The energy of the last "TTS = ... Energy = X" line in text.
std::string last_printed_energy(const std::string& text) {
  const std::string tag = "Energy = ";
  const size_t at = text.rfind(tag);
  if (at == std::string::npos) return "";
  const size_t end = text.find('\n', at);
  return text.substr(at + tag.size(), end - at - tag.size());
}

// A random model with its coefficients and constant multiplied by scale
// (plus a small offset) and a linear term of weight scale, so that S is at
// least scale and below scale * 2^12.
RawModel scaled_model(uint64_t seed, const energy_t& scale) {
  std::mt19937_64 rng(seed);
  RawModel m = random_model(rng, 2 + static_cast<uint32_t>(rng() % 8), 4, 40, 6);
  for (auto& table : m.tables) {
    for (auto& term : table) term.coeff = term.coeff * scale + static_cast<int>(rng() % 3) - 1;
  }
  m.constant *= scale;
  m.tables[0].push_back({{0}, scale});
  return m;
}

TEST(EasyPluginCppIntTest, EveryWidthGivesExactResults) {
  struct Case {
    const char* name;
    energy_t scale;
    int bits;
  } cases[] = {
      {"small", 1, 64},         {"2^40", pow2(40), 64},    {"2^62", pow2(62), 128},
      {"2^100", pow2(100), 128}, {"2^126", pow2(126), 0}, {"2^200", pow2(200) + 7, 0},
  };
  CppIntPlugin plugin("cppint");
  plugin.register_callback(&recording_callback);
  for (const Case& c : cases) {
    for (uint64_t seed = 40; seed < 43; ++seed) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      const RawModel m = scaled_model(seed, c.scale);
      const energy_t best = brute_force_min(m);
      CppIntSession s(plugin, m);
      EXPECT_EQ(search_bits(s), c.bits);
      reported.clear();
      ::testing::internal::CaptureStdout();
      void* list = s.run({{"target_energy", best.str()},
                          {"time_limit", "20"},
                          {"topk_sols", "3"},
                          {"enable_default_callback", "1"}});
      const std::string printed = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(out_to_big(s.energy), best);
      EXPECT_EQ(m.energy(s.best_words()), best);
      // The all-zero start may already be optimal: then nothing is reported.
      if (m.energy(m.corner(false)) != best) {
        EXPECT_EQ(last_printed_energy(printed), best.str()) << printed;
        ASSERT_FALSE(reported.empty());
        // Threads report in the order they reach the print lock, so the
        // best is the lowest report, not necessarily the last.
        energy_t lowest = reported[0].first;
        for (const auto& r : reported) lowest = std::min(lowest, r.first);
        EXPECT_EQ(lowest, best);
      }
      for (size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i].first, m.energy(reported[i].second)) << i;
      if (list == nullptr) continue;
      vexo::abi_bigint cell{};
      std::vector<uint64_t> w(1, 0);
      double t = -1;
      CppIntPlugin::Record rec{&s.n, &s.w, &cell, w.data(), &t};
      energy_t previous = 0;
      for (uint64_t i = 0; i < plugin.list_count(list); ++i) {
        plugin.list_get(list, i, &rec);
        const energy_t e = to_energy(cell);
        EXPECT_EQ(e, m.energy(w)) << i;
        if (i > 0) {
          EXPECT_LE(previous, e) << i;
        }
        previous = e;
      }
      release_out(cell);
      plugin.list_destroy(list);
    }
  }
  plugin.register_callback(nullptr);
}

// Models whose optimum is exactly -S, with S on either side of the 64- and
// 128-bit limits: constant -1, -2^e x0 and -(2^e - 2 + extra) x0 ~x1 give
// S = 2^(e+1) - 1 + extra, reached at x0 = 1, x1 = 0.
TEST(EasyPluginCppIntTest, OptimumAtTheBoundOfEachWidth) {
  struct Case {
    unsigned e;
    int extra;
    int bits;
  } cases[] = {{61, 0, 64}, {61, 1, 128}, {125, 0, 128}, {125, 1, 0}};
  CppIntPlugin plugin("cppint");
  for (const Case& c : cases) {
    SCOPED_TRACE("e " + std::to_string(c.e) + " extra " + std::to_string(c.extra));
    RawModel m;
    m.n = 2;
    m.constant = -1;
    m.tables = {{{{0}, -pow2(c.e)}}, {{{0, 1 | vexo::kNegatedBit}, -(pow2(c.e) - 2 + c.extra)}}};
    const energy_t bound = pow2(c.e + 1) - 1 + c.extra;
    ASSERT_EQ(brute_force_min(m), -bound);
    CppIntSession s(plugin, m);
    EXPECT_EQ(search_bits(s), c.bits);
    EXPECT_EQ(s.run({{"target_energy", (-bound).str()}, {"time_limit", "20"}}), nullptr);
    EXPECT_EQ(out_to_big(s.energy), -bound);
    EXPECT_EQ(s.best_words(), std::vector<uint64_t>{1});
  }
}

// Targets the narrow type cannot hold: at or above S every energy meets
// them, so the all-zero start ends the search before any flip; below -S
// none does, so the search runs to its time limit and finds the optimum.
TEST(EasyPluginCppIntTest, TargetsBeyondTheNarrowRange) {
  CppIntPlugin plugin("cppint");
  struct Case {
    const char* name;
    energy_t scale;
    int bits;
  } models[] = {{"int64", 1, 64}, {"int128", pow2(90), 128}};
  for (const auto& model : models) {
    const RawModel m = scaled_model(7, model.scale);
    const energy_t best = brute_force_min(m);
    const energy_t start = m.energy(m.corner(false));
    ASSERT_LT(best, start);
    const energy_t bound = pow2(model.bits - 2);  // above S, inside no width
    struct Target {
      std::string text;
      bool met;
    } targets[] = {
        {start.str(), true},
        {bound.str(), true},
        {(pow2(64) - 1).str(), true},
        {"000" + (pow2(128) + 5).str(), true},
        {pow2(300).str(), true},
        // Read modulo 2^64 or 2^128 these would flip from met to unmet.
        {(pow2(model.bits) + best - 1).str(), true},
        {(pow2(128) + best - 1).str(), true},
        {(-pow2(128) + start).str(), false},
        {(-bound).str(), false},
        {(-pow2(127) - 1).str(), false},
        {(-pow2(300)).str(), false},
    };
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(model.name) + " target " + t.text);
      CppIntSession s(plugin, m);
      ASSERT_EQ(search_bits(s), model.bits);
      void* list = s.run({{"target_energy", t.text}, {"time_limit", t.met ? "20" : "0.5"}, {"topk_sols", "2"}});
      if (t.met) {
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(out_to_big(s.energy), start);
        EXPECT_EQ(info_value(plugin, s, "flip_count"), "0");
      } else {
        EXPECT_EQ(out_to_big(s.energy), best);
        EXPECT_NE(info_value(plugin, s, "flip_count"), "0");
      }
      plugin.list_destroy(list);
    }
  }
}

// Parameter and table errors read the same on every path.
TEST(EasyPluginCppIntTest, ErrorsAreTheUnboundedBuilds) {
  CppIntPlugin plugin("cppint");
  const RawModel narrow = scaled_model(3, 1);
  const RawModel wide = scaled_model(3, pow2(140));
  CppIntSession n(plugin, narrow), w(plugin, wide);
  ASSERT_EQ(search_bits(n), 64);
  ASSERT_EQ(search_bits(w), 0);
  // The outcome of a search with one target text: the error's type and
  // message, or "" when the search ran.
  const auto outcome = [&](CppIntSession& s, const char* text) -> std::string {
    try {
      plugin.list_destroy(s.run({{"target_energy", text}, {"time_limit", "0.01"}, {"thread_count", "1"}}));
    } catch (const std::runtime_error& e) {
      return std::string("runtime_error: ") + e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
    return "";
  };
  for (const char* text : {"12abc", "--5", "0x", "0x1g", " 7", "1e3", "-"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(n, text), outcome(w, text));
  }
  EXPECT_EQ(outcome(n, "12abc"), "other: EasySolver: \"target_energy\" must be a decimal integer, not \"12abc\"");
  // A degree count out of range is refused before any table is read.
  const energy_t constant = 0;
  const uint32_t counts[] = {0};
  const uint32_t* lits[] = {nullptr};
  const energy_t* coeffs[] = {nullptr};
  EXPECT_THAT([&] { plugin.create(nullptr, 1, 70000, &constant, counts, lits, coeffs); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("degree count 70000 exceeds 65535")));
  // So is a term count whose literals 32-bit offsets cannot index: nothing
  // past the one coefficient and two literals given here may be read.
  const uint32_t huge_counts[] = {0, 3000000000u};
  const uint32_t pair[] = {0, 1};
  const energy_t one_coeff[] = {energy_t(5)};
  const uint32_t* huge_lits[] = {nullptr, pair};
  const energy_t* huge_coeffs[] = {nullptr, one_coeff};
  EXPECT_THAT([&] { plugin.create(nullptr, 2, 2, &constant, huge_counts, huge_lits, huge_coeffs); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("degree 2 has too many literals for 32-bit offsets")));
}

}  // namespace
