// The core's exhaustive solver wrapper against a fake cppint plug-in: what
// create hands over (no owner, GPU request -1, the model's tables), one
// registration per process, parameters passed unchanged, results with
// energies beyond 2^64, exceptions reaching the caller, and the load error
// when no plug-in file exists. Each Scenario.DISABLED_* test runs only
// inside the child that its ExhaustiveWrapperTest parent starts.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugins/fake_fullscan_state.hpp"
#include "plugins/result_reading.hpp"
#include "plugins/scenario.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;
using vexo::test::scenario_dir;
using Options = vexo::test::ScenarioOptions;
using Params = std::vector<std::pair<std::string, std::string>>;

// The fake the core loaded from the scenario directory.
FakeFullscanState& fake() {
  const std::string path = std::string(scenario_dir()) + "/libfullscan_cppint.so";
  // RTLD_NOLOAD returns a handle only if the core has already loaded this file, so the state read
  // below is the one that the core's own calls wrote; a fresh copy is never loaded here.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) throw std::runtime_error("the fake plug-in is not loaded");
  auto state = reinterpret_cast<FakeFullscanState* (*)()>(dlsym(handle, "fake_fullscan_state"));
  // This drops only the reference that the RTLD_NOLOAD open added; the returned state pointer is
  // still used afterwards, which relies on the core holding its own handle to the fake.
  dlclose(handle);
  return *state();
}

// 3 + 2 x0 - 4 x1 x2 + x0 x1 x2 + 5 (x3 + ... + x(n-1)); the constant alone
// for fewer than 3 variables.
ModelImpl* make_model(uint32_t n) {
  const uint64_t shape[] = {n};
  // With n == 0 no array is made, and first is never used, because only the constant term is
  // added.
  const uint32_t first = n > 0 ? vexo_new_var_array("x", shape, 1) : 0;
  ExprImpl* e = vexo_expr_create();
  auto add = [&](int64_t c, std::vector<uint32_t> vars) {
    // k owns malloc'd limbs; they are freed after each call so that every add leaves no allocation
    // behind.
    const vexo::abi_bigint k{energy_t(c)};
    // Terms are written with local indices 0..n-1 and shifted here to the array's global ids.
    for (uint32_t& v : vars) v += first;
    // An empty variable list means a constant, which goes through the integer add rather than the
    // term add.
    if (vars.empty()) {
      vexo_expr_iadd_int(e, &k);
    } else {
      vexo_expr_iadd_raw_term(e, &k, vars.data(), static_cast<uint32_t>(vars.size()));
    }
    std::free(k.limbs);
  };
  add(3, {});
  if (n >= 3) {
    add(2, {0});
    add(-4, {1, 2});
    add(1, {0, 1, 2});
  }
  // For n = 70 the tables end up as degree 1: x0 plus x3..x69 (1 + 67 = 68 terms), degree 2: x1
  // x2, degree 3: x0 x1 x2, which is the {68, 1, 1} checked below.
  for (uint32_t v = 3; v < n; ++v) add(5, {v});
  ExprImpl* simplified = vexo_expr_simplify_as_binary(e);
  ModelImpl* m = vexo_model_create(simplified);
  // Both expressions are destroyed as soon as the model exists; the tests go on using the model
  // afterwards.
  vexo_expr_destroy(simplified);
  vexo_expr_destroy(e);
  return m;
}

struct ModelDeleter {
  void operator()(ModelImpl* m) const { vexo_model_destroy(m); }
};
struct WrapperDeleter {
  void operator()(ExhaustiveWrapper* w) const { vexo_exhaustive_wrapper_destroy(w); }
};
using ModelPtr = std::unique_ptr<ModelImpl, ModelDeleter>;
using WrapperPtr = std::unique_ptr<ExhaustiveWrapper, WrapperDeleter>;
using vexo::test::energy_of;
using vexo::test::ResultPtr;

// The array points into the strings of params, so params must outlive the search call.
EasySolverResult* run(ExhaustiveWrapper* w, const Params& params) {
  std::vector<vexo_key_value> kv;
  for (const auto& [k, v] : params) kv.push_back({k.c_str(), v.c_str()});
  // The plug-in reads entries until it meets a null key, so this terminator is required.
  kv.push_back({nullptr, nullptr});
  return vexo_exhaustive_wrapper_search(w, kv.data());
}

TEST(Scenario, DISABLED_ExhaustiveWrapperWithoutPlugin) {
  const ModelPtr m(make_model(70));
  const std::string path = std::string(scenario_dir()) + "/libfullscan_cppint.so";
  // The expected text names the path twice: once in the wrapper's own message and once inside the
  // dynamic loader's error.
  EXPECT_THAT([&] { vexo_exhaustive_wrapper_create(m.get()); },
              ThrowsMessage<std::runtime_error>(testing::StrEq("ExhaustiveSolver: failed to load " + path + ": " +
                                                               path +
                                                               ": cannot open shared object file: No such file or "
                                                               "directory")));
  vexo_exhaustive_wrapper_destroy(nullptr);
}

TEST(Scenario, DISABLED_ExhaustiveWrapperSearch) {
  const ModelPtr m(make_model(70));
  const WrapperPtr w(vexo_exhaustive_wrapper_create(m.get()));
  // A second create on the same model checks that the callback registration happens once per
  // process (registers 1) while every create still reaches the plug-in (creates 2).
  const WrapperPtr second(vexo_exhaustive_wrapper_create(m.get()));
  FakeFullscanState& s = fake();
  EXPECT_EQ(s.registers, 1);
  EXPECT_EQ(s.creates, 2);
  EXPECT_EQ(s.owner, nullptr);
  EXPECT_EQ(s.gpu_request, -1);
  EXPECT_EQ(s.n, 70u);
  EXPECT_EQ(s.degrees, 3u);
  EXPECT_EQ(s.term_counts, (std::vector<uint32_t>{68, 1, 1}));

  {
    SCOPED_TRACE("a null parameter array reaches the plug-in as the terminator alone");
    const ResultPtr r(vexo_exhaustive_wrapper_search(w.get(), nullptr));
    EXPECT_TRUE(s.params.empty());
    EXPECT_EQ(energy_of(r.get(), -1), -(energy_t(1) << 100) + 1);
    EXPECT_EQ(vexo_easy_solver_result_tts(r.get()), 0.25);
    // 70 variables take two words; the fake writes only words[0], so words[1] keeps its zero.
    EXPECT_EQ(vexo_easy_solver_result_bits(r.get())[0], 5u);
    EXPECT_EQ(vexo_easy_solver_result_bits(r.get())[1], 0u);
    EXPECT_EQ(vexo_easy_solver_result_topk_count(r.get()), 0u);
    std::vector<std::string> keys;
    for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r.get()); ++i)
      keys.push_back(vexo_easy_solver_result_info_key(r.get(), i));
    // The fake has no information entries, so every key here comes from the wrapper itself.
    EXPECT_THAT(keys, ElementsAre("run_time", "os", "cpu", "gpu", "ram"));
  }
  {
    SCOPED_TRACE("parameters pass unchanged, nothing added; the list is converted exactly");
    const ResultPtr r(run(w.get(), {{"topk_sols", "2"}, {"verbose", "0"}}));
    EXPECT_EQ(s.params, (Params{{"topk_sols", "2"}, {"verbose", "0"}}));
    ASSERT_EQ(vexo_easy_solver_result_topk_count(r.get()), 2u);
    EXPECT_EQ(energy_of(r.get(), 0), energy_t(1) << 70);
    EXPECT_EQ(energy_of(r.get(), 1), -(energy_t(1) << 80));
    // The fake lists two entries whatever number "topk_sols" carries; entry 1 has words[0] = 2 and
    // time 0.5.
    EXPECT_EQ(vexo_easy_solver_result_topk_bits(r.get(), 1)[0], 2u);
    EXPECT_EQ(vexo_easy_solver_result_topk_tts(r.get(), 1), 0.5);
  }
  EXPECT_THAT([&] { run(w.get(), {{"throw", "1"}}); },
              ThrowsMessage<std::invalid_argument>(testing::StrEq("fake: bad parameter")));
  // Both wrappers are still in scope, so no destroy has reached the plug-in yet.
  EXPECT_EQ(s.destroys, 0);
}

TEST(Scenario, DISABLED_ExhaustiveWrapperEmptyModel) {
  const ModelPtr m(make_model(0));
  {
    const WrapperPtr w(vexo_exhaustive_wrapper_create(m.get()));
    FakeFullscanState& s = fake();
    EXPECT_EQ(s.n, 0u);
    EXPECT_EQ(s.degrees, 0u);
    // A constant-only model has no degrees, so all three table pointers reach the plug-in as null.
    EXPECT_TRUE(s.null_tables);
    const ResultPtr r(vexo_exhaustive_wrapper_search(w.get(), nullptr));
    EXPECT_EQ(vexo_easy_solver_result_bits(r.get()), nullptr);
  }
  // The wrapper's scope has ended, and its single destroy has reached the fake.
  EXPECT_EQ(fake().destroys, 1);
}

TEST(ExhaustiveWrapperTest, ThroughAFakePlugin) {
  // No options are given, so no plug-in file is copied and create must fail to load.
  VEXO_EXPECT_SCENARIO("ExhaustiveWrapperWithoutPlugin");
  // The fake is copied under the file name the core looks for in the scenario directory.
  VEXO_EXPECT_SCENARIO("ExhaustiveWrapperSearch", Options{{{FAKE_FULLSCAN, "libfullscan_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("ExhaustiveWrapperEmptyModel", Options{{{FAKE_FULLSCAN, "libfullscan_cppint.so"}}});
}

}  // namespace
