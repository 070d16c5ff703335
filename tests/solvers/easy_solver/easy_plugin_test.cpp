// The five easy-solver builds through their own C entries, opened from the
// build directory as the core would open them: small random models solved
// to their brute-forced optimum, the list and information protocols, and a
// throwing callback reaching the caller of the search entry.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "solvers/easy_solver_impl/easy_out_record.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/c/solver.h"
#include "vexo/key_value.hpp"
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
struct Plugin {
  using Out = OutOf<E>;
  using Record = vexo::easy::EasyOutRecord<Out>;
  void* (*create)(void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*, const C* const*);
  void (*destroy)(void*);
  void* (*search)(void*, Record*, const KeyValue*);
  uint64_t (*list_count)(const void*);
  void (*list_get)(const void*, uint64_t, Record*);
  void (*list_destroy)(void*);
  KeyValue* (*get_info)(const void*);
  void (*free_info)(KeyValue*);
  void (*register_callback)(EasySolverCallback);

  explicit Plugin(const std::string& variant) {
    const std::string path = std::string(VEXO_PLUGIN_DIR) + "/libquicksolve_" + variant + ".so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    bind(create, "vexo_easy_solver_create");
    bind(destroy, "vexo_easy_solver_destroy");
    bind(search, "vexo_easy_solver_search");
    bind(list_count, "vexo_easy_solver_sol_list_count");
    bind(list_get, "vexo_easy_solver_sol_list_get");
    bind(list_destroy, "vexo_easy_solver_sol_list_destroy");
    bind(get_info, "vexo_easy_solver_get_info");
    bind(free_info, "vexo_easy_solver_free_info");
    bind(register_callback, "vexo_easy_solver_register_callback");
  }
  template <class Fn>
  void bind(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (slot == nullptr) throw std::runtime_error(std::string("missing ") + name);
  }
  void* handle;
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

}  // namespace
