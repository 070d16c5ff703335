// The six Kiln builds through their own C entries, opened from build/lib:
// K_4 max-cut and a random model solved to the brute-force optimum, lists
// that outlive their solver, null handles, the progress callback and the
// information pairs, whose core texts come from this test binary's
// vexo_const_str as they would from a loaded core.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "kiln_test_support.hpp"
#include "solvers/vexo_kiln/kiln_out_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

// Exported with default visibility so the opened build can find it in this test binary. It returns
// "test core: " followed by the key, held in a thread_local string so the pointer stays valid
// until the same thread calls again. The information test expects exactly these prefixed texts.
extern "C" __attribute__((visibility("default"))) const char* vexo_const_str(const char* key) {
  static thread_local std::string text;
  text = std::string("test core: ") + key;
  return text.c_str();
}

namespace {

using namespace vexo::kiln;
using namespace vexo::kiln::testing;

// Typed fixture over one Kiln build. C is the coefficient type of the tables handed to the create
// entry, and E is the energy type of the out-records.
template <class V>
class KilnPluginTest : public ::testing::Test {
 protected:
  using C = typename V::C;
  using E = typename V::E;
  using Out = KilnOutRecord<E>;

  // Stops the test before any symbol lookup when the library failed to open; dlerror() gives the
  // loader's reason.
  void SetUp() override { ASSERT_TRUE(build_.is_open()) << dlerror(); }

  template <class Fn>
  Fn entry(const char* name) {
    // The template keyword is needed because build_ has a type that depends on V.
    return build_.template entry<Fn>(name);
  }

  // Hands the build the fixture's owner address, the variable count, the number of tables and the
  // model tables; the result is an opaque solver handle.
  void* create(const Tables<C, E>& t) {
    using Create = void* (*)(void*, uint32_t, uint32_t, const E*, const uint32_t*, const uint32_t* const*,
                             const C* const*);
    // The table count is counts.size(), one term count per table.
    return entry<Create>("vexo_kiln_cpu_solver_create")(&owner_, t.n, static_cast<uint32_t>(t.counts.size()),
                                                       &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data());
  }
  // The pair array must end with a {nullptr, nullptr} pair, which every caller appends. The
  // returned list handle is null when nothing is listed.
  void* search(void* solver, Out& out, uint32_t n, const std::vector<vexo::KeyValue>& params) {
    using Search = void* (*)(void*, Out*, uint32_t, const vexo::KeyValue*);
    return entry<Search>("vexo_kiln_cpu_solver_search")(solver, &out, n, params.data());
  }
  // These wrappers look their symbol up again with dlsym on every call.
  uint64_t count(void* list) { return entry<uint64_t (*)(void*)>("vexo_kiln_cpu_sol_list_count")(list); }
  void get(void* list, uint64_t i, Out& out, uint32_t n) {
    entry<void (*)(void*, uint64_t, Out*, uint32_t)>("vexo_kiln_cpu_sol_list_get")(list, i, &out, n);
  }
  void destroy_list(void* list) { entry<void (*)(void*)>("vexo_kiln_cpu_sol_list_destroy")(list); }
  void destroy(void* solver) { entry<void (*)(void*)>("vexo_kiln_cpu_solver_destroy")(solver); }

  // Opened when the fixture is constructed and closed when it is destroyed. Every handle must
  // therefore be released inside the test, before the library goes away.
  KilnBuild<V> build_;
  // Only its address is used, as the owner pointer passed to create.
  int owner_ = 0;
};
// Each test runs once per build in KilnVariants, named through VariantNames.
TYPED_TEST_SUITE(KilnPluginTest, KilnVariants, VariantNames);

// K_4 max-cut has optimum -floor(16/4) = -4, met only by splitting 2 against 2. That gives
// popcount 2 and at most C(4,2) = 6 distinct optimal assignments, hence the bounds on the list
// size.
TYPED_TEST(KilnPluginTest, CompleteGraphWithAListThatOutlivesItsSolver) {
  using E = typename TypeParam::E;
  const RawModel raw = complete_maxcut(4);
  const Tables<typename TypeParam::C, E> t(raw);
  void* solver = this->create(t);
  uint64_t word = 0;
  // The word_count of 7 is not the real count (4 variables need 1 word), and the check below shows
  // the search leaves it as given.
  KilnOutRecord<E> out{E(0), &word, 0.0, 7};
  // best_energy_sols 0 lists every solution at the best energy, and target -4 lets the search end
  // once the optimum is found.
  void* list = this->search(solver, out, 4,
                            {{"time_limit", "5"}, {"target_energy", "-4"}, {"best_energy_sols", "0"},
                             {"thread_count", "2"}, {nullptr, nullptr}});
  EXPECT_EQ(out.energy, E(-4));
  EXPECT_EQ(std::popcount(word), 2);
  EXPECT_EQ(out.word_count, 7u);
  // The solver is destroyed before the list is read, so the list must not depend on it.
  this->destroy(solver);
  ASSERT_NE(list, nullptr);
  const uint64_t n = this->count(list);
  ASSERT_GE(n, 1u);
  ASSERT_LE(n, 6u);
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t w = 0;
    KilnOutRecord<E> entry{E(0), &w, 0.0, 0};
    this->get(list, i, entry, 4);
    EXPECT_EQ(entry.energy, E(-4));
    // The model's own energy function re-checks each listed word, independently of the build.
    EXPECT_EQ(raw.energy({w}), -4);
  }
  // Index n equals the count, so the read is out of range; the exception crosses the C entry.
  EXPECT_THROW(this->get(list, n, out, 4), std::out_of_range);
  this->destroy_list(list);
  // Null handles are accepted: the count is 0 and both destroy entries do nothing.
  EXPECT_EQ(this->count(nullptr), 0u);
  this->destroy_list(nullptr);
  this->destroy(nullptr);
}

// A search whose list stays empty returns null. Through the CPU entries as
// through the GPU ones, a null list counts 0 and every read of it is out of
// range, leaving the out-record as it was.
TYPED_TEST(KilnPluginTest, ANullListCountsZeroAndEveryReadOfItIsOutOfRange) {
  using E = typename TypeParam::E;
  const Tables<typename TypeParam::C, E> t(complete_maxcut(4));
  void* solver = this->create(t);
  uint64_t word = 0;
  KilnOutRecord<E> out{E(0), &word, 0.0, 1};
  // The all-zero energy meets the target, so no pass runs and nothing is listed.
  void* list = this->search(solver, out, 4, {{"target_energy", "0"}, {"topk_sols", "3"}, {nullptr, nullptr}});
  // The solver is destroyed first to show that a null result needs no live solver.
  this->destroy(solver);
  EXPECT_EQ(list, nullptr);
  // The CPU-named entries and the entries without the cpu prefix are both looked up in this build,
  // each read at index 0 and at index 1.
  struct Case {
    const char* count;
    const char* get;
    uint64_t index;
  } cases[] = {
      {"vexo_kiln_cpu_sol_list_count", "vexo_kiln_cpu_sol_list_get", 0},
      {"vexo_kiln_cpu_sol_list_count", "vexo_kiln_cpu_sol_list_get", 1},
      {"vexo_kiln_sol_list_count", "vexo_kiln_sol_list_get", 0},
      {"vexo_kiln_sol_list_count", "vexo_kiln_sol_list_get", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.get << " " << c.index);
    EXPECT_EQ(this->template entry<uint64_t (*)(const void*)>(c.count)(nullptr), 0u);
    uint64_t w = 0x77;
    // Non-zero fields in the record, so a partial write by the failing read would show.
    KilnOutRecord<E> entry{E(5), &w, 2.5, 1};
    using Get = void (*)(const void*, uint64_t, KilnOutRecord<E>*, uint32_t);
    EXPECT_THROW(this->template entry<Get>(c.get)(nullptr, c.index, &entry, 4), std::out_of_range);
    EXPECT_EQ(entry.energy, E(5));
    EXPECT_EQ(w, 0x77u);
    EXPECT_EQ(entry.tts, 2.5);
  }
}

TYPED_TEST(KilnPluginTest, RandomModelReachesTheBruteForceOptimum) {
  using E = typename TypeParam::E;
  // A fixed seed gives the same model in every run and for every build.
  std::mt19937_64 rng(77);
  const RawModel raw = random_model(rng, 14, 4, 50, 12);
  const vexo::energy_t optimum = brute_force_min(raw);
  const Tables<typename TypeParam::C, E> t(raw);
  void* solver = this->create(t);
  uint64_t word = 0;
  KilnOutRecord<E> out{E(0), &word, 0.0, 1};
  // The target is passed as decimal text, so even the widest energies keep every digit.
  const std::string target = optimum.str();
  void* list = this->search(solver, out, 14,
                            {{"time_limit", "10"}, {"target_energy", target.c_str()}, {"thread_count", "2"},
                             {nullptr, nullptr}});
  // Neither topk_sols nor best_energy_sols is given, so nothing is listed and the search returns
  // null.
  EXPECT_EQ(list, nullptr);
  // to_big widens E to the model's energy type so the two values compare exactly.
  EXPECT_EQ(to_big(out.energy), optimum);
  // 14 variables fit in the single word.
  EXPECT_EQ(raw.energy({word}), optimum);
  this->destroy(solver);
}

TYPED_TEST(KilnPluginTest, InformationPairsAndTheStartEvent) {
  using E = typename TypeParam::E;
  const Tables<typename TypeParam::C, E> t(complete_maxcut(4));
  void* solver = this->create(t);
  auto* info = this->template entry<vexo::KeyValue* (*)(void*)>("vexo_kiln_cpu_solver_get_info")(solver);
  std::vector<std::pair<std::string, std::string>> pairs;
  // The pairs end at a null key. They are copied into strings before free_info releases the array.
  for (const vexo::KeyValue* p = info; p->key != nullptr; ++p) pairs.emplace_back(p->key, p->value);
  this->template entry<void (*)(vexo::KeyValue*)>("vexo_kiln_cpu_solver_free_info")(info);
  // term_count 10 is K_4's 4 linear terms plus 6 pair terms. The version and host texts carry the
  // "test core: " prefix of this binary's vexo_const_str.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"var_count", "4"},     {"term_count", "10"},
      {"version", "test core: version"},       {"mode", "CPU"},
      {"gpu_count", "0"},     {"cpu_name", "test core: cpu_name"},
      {"cpu_threads", "test core: cpu_threads"}, {"total_ram", "test core: total_ram"},
      {"hostname", "test core: hostname"}};
  EXPECT_EQ(pairs, expected);

  // Static because the callback must be a captureless lambda to convert to a function pointer;
  // cleared so a repeated run starts empty.
  static std::vector<int32_t> events;
  static E first_energy;
  events.clear();
  // Keeps the energy of the first event and the code of every event.
  KilnProgressCallback cb = [](void*, const void* energy, const uint64_t*, int32_t event, double) {
    if (events.empty()) first_energy = *static_cast<const E*>(energy);
    events.push_back(event);
    return -1.0;
  };
  this->template entry<void (*)(KilnProgressCallback)>("vexo_kiln_cpu_register_callback")(cb);
  uint64_t word = 0;
  KilnOutRecord<E> out{E(0), &word, 0.0, 1};
  this->search(solver, out, 4,
               {{"time_limit", "5"}, {"target_energy", "-4"}, {"thread_count", "1"}, {nullptr, nullptr}});
  // The registration is cleared right after the search so no later test calls this callback.
  this->template entry<void (*)(KilnProgressCallback)>("vexo_kiln_cpu_register_callback")(nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], 0);
  // The first event is 0 and carries the all-zero energy, which is 0 for K_4 because the model has
  // no constant.
  EXPECT_EQ(first_energy, E(0));
  EXPECT_EQ(events.back(), 1);
  this->destroy(solver);
}

}  // namespace
