// The core's Kiln wrapper against fake cppint Kiln plug-ins: the mode table
// (GPU request x device count x whole, partial or missing GPU entry set),
// one registration of the progress entry per mode, results whose energies
// lie beyond 2^64, the progress adapter (including a tick without words)
// and hints. Each Scenario.DISABLED_* test runs in a child process over its
// own copy of the core and one fake.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugins/scenario.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using vexo::energy_t;
using vexo::test::scenario_dir;
using Options = vexo::test::ScenarioOptions;

// Reads the value and frees its limbs; the cell is empty again afterwards.
energy_t take(vexo_abi_bigint& out) {
  // This takes ownership of the limbs that a result or solution accessor wrote into out.
  const energy_t v = vexo::to_energy(out);
  std::free(out.limbs);
  // Resetting the cell lets the same cell be filled again without freeing its limbs twice.
  out = vexo_abi_bigint{};
  return v;
}

// A model of n variables: x_0 + ... + x_{n-1}.
class LinearModel {
 public:
  explicit LinearModel(uint32_t n) {
    const uint64_t shape[] = {n};
    const uint32_t first = vexo_new_var_array("kw", shape, 1);
    ExprImpl* e = vexo_expr_create();
    // Every term has coefficient 1; the limbs of one are freed after all n terms have been added.
    const vexo::abi_bigint one(energy_t(1));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t id = first + i;
      // The single variable id is passed as a one-element array.
      vexo_expr_iadd_raw_term(e, &one, &id, 1);
    }
    std::free(one.limbs);
    ExprImpl* simplified = vexo_expr_simplify_as_binary(e);
    model_ = vexo_model_create(simplified);
    // Only the model is kept; both expressions are destroyed once it exists.
    vexo_expr_destroy(simplified);
    vexo_expr_destroy(e);
  }
  ~LinearModel() { vexo_model_destroy(model_); }
  const ModelImpl* get() const { return model_; }

 private:
  ModelImpl* model_;
};

struct WrapperDeleter {
  void operator()(KilnWrapper* w) const { vexo_kiln_wrapper_destroy(w); }
};
using WrapperPtr = std::unique_ptr<KilnWrapper, WrapperDeleter>;
struct ResultDeleter {
  void operator()(EasySolverResult* r) const { vexo_easy_solver_result_destroy(r); }
};
using ResultPtr = std::unique_ptr<EasySolverResult, ResultDeleter>;

// An entry of the fake that the core loaded.
template <class Fn>
Fn fake(const char* name) {
  // RTLD_NOLOAD picks the copy the core loaded from the scenario directory, so counters read
  // through it reflect the wrapper's calls.
  void* handle = dlopen((std::string(scenario_dir()) + "/libkiln_cppint.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
  // Only the reference added by the RTLD_NOLOAD open is dropped; the returned entry is called
  // later.
  dlclose(handle);
  return fn;
}

std::string mode_of(EasySolverResult* r) {
  EXPECT_STREQ(vexo_easy_solver_result_info_key(r, 0), "run_time");
  // The wrapper reports the chosen mode as the second information entry, with the value "GPU" or
  // "CPU".
  EXPECT_STREQ(vexo_easy_solver_result_info_key(r, 1), "mode");
  return vexo_easy_solver_result_info_value(r, 1);
}

const char* const kNoGpu = "KilnSolver: GPU mode requested but no GPU available";

// g x devices for one shape of the GPU entry set.
void run_mode_table(bool whole_gpu_set) {
  LinearModel m(5);
  struct Case {
    int32_t g;
    const char* devices;
    const char* expected;  // "GPU", "CPU" or the error's text
  };
  // Cases valid for every fake: g = 0 always gives CPU, g = -1 with no devices gives CPU, and g =
  // 2 with no devices fails.
  std::vector<Case> cases = {{-1, "0", "CPU"}, {0, "0", "CPU"}, {0, "2", "CPU"}, {2, "0", kNoGpu}};
  if (whole_gpu_set) {
    cases.push_back({-1, "2", "GPU"});
    cases.push_back({2, "2", "GPU"});
    // With 2 devices, asking for 3 fails with both counts named in the message.
    cases.push_back({3, "2", "KilnSolver: Requested device count 3 exceeds available device count 2."});
  } else {
    cases.push_back({-1, "2", "CPU"});
    // Without the whole GPU set, g = -1 falls back to CPU even with 2 devices, and g = 2 fails as
    // if there were no GPU.
    cases.push_back({2, "2", kNoGpu});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "g " << c.g << " devices " << c.devices);
    // The fake reads this variable at call time, so it must be set before the create.
    setenv("FAKE_KILN_DEVICES", c.devices, 1);
    const std::string expected = c.expected;
    if (expected != "GPU" && expected != "CPU") {
      const int before = fake<int (*)(int)>("fake_kiln_creates")(1) + fake<int (*)(int)>("fake_kiln_creates")(0);
      EXPECT_THAT([&] { vexo_kiln_wrapper_create(m.get(), c.g); },
                  testing::ThrowsMessage<std::runtime_error>(testing::StrEq(expected)));
      // The create counts are unchanged, so a rejected request creates no solver in either mode.
      EXPECT_EQ(fake<int (*)(int)>("fake_kiln_creates")(1) + fake<int (*)(int)>("fake_kiln_creates")(0), before);
      continue;
    }
    const WrapperPtr w(vexo_kiln_wrapper_create(m.get(), c.g));
    if (expected == "GPU") {
      // The device count handed to the GPU create is g when g > 0, else 0; for example, g = -1
      // gives 0 and g = 2 gives 2.
      EXPECT_EQ(fake<uint32_t (*)()>("fake_kiln_last_devices")(), c.g > 0 ? uint32_t(c.g) : 0u);
    }
    const ResultPtr r(vexo_kiln_wrapper_search(w.get(), nullptr));
    EXPECT_EQ(mode_of(r.get()), expected);
  }
  EXPECT_EQ(fake<int (*)(int)>("fake_kiln_registrations")(0), 1);
  // Each mode's progress entry is registered once across all the wrappers in the loop; GPU stays 0
  // when the fake lacks the whole set.
  EXPECT_EQ(fake<int (*)(int)>("fake_kiln_registrations")(1), whole_gpu_set ? 1 : 0);
}

TEST(Scenario, DISABLED_KilnModesWholeGpuSet) { run_mode_table(true); }
TEST(Scenario, DISABLED_KilnModesPartialGpuSet) { run_mode_table(false); }
// This runs the same table as the partial case; the two differ only in the fake that the parent
// copies in.
TEST(Scenario, DISABLED_KilnModesNoGpuSet) { run_mode_table(false); }

// The solutions the adapter handed over, read and freed.
struct Report {
  int32_t event;
  energy_t energy;
  std::vector<uint64_t> words;
  double tts;
};
// The callback is a plain function pointer, so reports live at namespace scope and are also passed
// as the context, which the callback checks.
std::vector<Report> reports;

double record_report(void* context, SolImpl* sol, int32_t event) {
  EXPECT_EQ(context, &reports);
  vexo_abi_bigint e{};
  EXPECT_TRUE(vexo_sol_energy_valid(sol));
  // take() below frees the limbs written here.
  vexo_sol_energy(sol, &e);
  const uint64_t* bits = vexo_sol_bits(sol);
  // Two words are read because the search model has 70 variables.
  reports.push_back({event, take(e), std::vector<uint64_t>(bits, bits + 2), vexo_sol_tts(sol)});
  // The callback destroys every solution it is handed.
  vexo_sol_destroy(sol);
  // The fake records these answers; the first report (event 0) must see 0.5.
  return event == 0 ? 0.5 : -1.0;
}

TEST(Scenario, DISABLED_KilnSearchResultsReportsAndHints) {
  LinearModel m(70);
  // 70 variables: the second word keeps only its low 6 bits.
  const std::vector<uint64_t> pattern = {0xA5A5A5A5A5A5A5A5ull, 0xA5A5A5A5A5A5A5A5ull & 0x3F};
  // With g = -1 and the whole GPU set, "0" devices gives CPU and "2" gives GPU.
  for (const char* devices : {"0", "2"}) {
    SCOPED_TRACE(devices);
    setenv("FAKE_KILN_DEVICES", devices, 1);
    const WrapperPtr w(vexo_kiln_wrapper_create(m.get(), -1));
    const auto* answers = fake<const std::vector<double>* (*)()>("fake_kiln_answers")();

    // No callback: every report is answered -1 (no timer).
    const size_t before = answers->size();
    // The unnamed ResultPtr destroys the result at the end of this statement; only the fake's
    // answers are checked.
    ResultPtr(vexo_kiln_wrapper_search(w.get(), nullptr));
    // Each search sends three reports: events 0, 2 and 1.
    ASSERT_EQ(answers->size(), before + 3);
    for (size_t i = before; i < answers->size(); ++i) EXPECT_EQ((*answers)[i], -1.0);

    reports.clear();
    vexo_kiln_wrapper_set_callback(w.get(), &record_report, &reports);
    const vexo_key_value params[] = {{"topk_sols", "2"}, {nullptr, nullptr}};
    const ResultPtr r(vexo_kiln_wrapper_search(w.get(), params));
    EXPECT_EQ(mode_of(r.get()), devices[0] == '2' ? "GPU" : "CPU");
    vexo_abi_bigint e{};
    vexo_easy_solver_result_energy(r.get(), &e);
    EXPECT_EQ(take(e), -((energy_t(1) << 80) + 7));
    EXPECT_EQ(vexo_easy_solver_result_tts(r.get()), 1.5);
    EXPECT_EQ(std::vector<uint64_t>(vexo_easy_solver_result_bits(r.get()), vexo_easy_solver_result_bits(r.get()) + 2),
              pattern);
    ASSERT_EQ(vexo_easy_solver_result_topk_count(r.get()), 2u);
    const energy_t listed[] = {-(energy_t(1) << 66), (energy_t(1) << 65) + 1};
    for (uint64_t i = 0; i < 2; ++i) {
      vexo_easy_solver_result_topk_energy(r.get(), i, &e);
      EXPECT_EQ(take(e), listed[i]) << i;
      // Topk entry i carries the pattern shifted right by i, as the fake's list_get writes it.
      EXPECT_EQ(vexo_easy_solver_result_topk_bits(r.get(), i)[0], pattern[0] >> i);
    }

    ASSERT_EQ(reports.size(), 3u);
    // The answers of this search are the last three; the first answer belongs to event 0.
    EXPECT_EQ(answers->at(answers->size() - 3), 0.5);
    EXPECT_EQ(reports[0].event, 0);
    EXPECT_EQ(reports[0].energy, 0);
    EXPECT_EQ(reports[0].words, std::vector<uint64_t>(2, 0));
    // A tick without words: zero words, the reported energy.
    EXPECT_EQ(reports[1].event, 2);
    EXPECT_EQ(reports[1].energy, (energy_t(1) << 64) + 3);
    EXPECT_EQ(reports[1].words, std::vector<uint64_t>(2, 0));
    EXPECT_EQ(reports[1].tts, 0.25);
    EXPECT_EQ(reports[2].event, 1);
    EXPECT_EQ(reports[2].energy, -(energy_t(1) << 70));
    EXPECT_EQ(reports[2].words, pattern);

    const uint64_t hint[2] = {7, 9};
    // The fake copies (70 + 63) / 64 = 2 words of the hint.
    vexo_kiln_wrapper_hint(w.get(), hint);
    EXPECT_EQ(*fake<const std::vector<uint64_t>* (*)()>("fake_kiln_last_hint")(), std::vector<uint64_t>({7, 9}));
    // The callback is cleared while the wrapper is still alive, before it is destroyed at the end
    // of the iteration.
    vexo_kiln_wrapper_set_callback(w.get(), nullptr, nullptr);
  }
  // Destroying a null wrapper must be accepted.
  vexo_kiln_wrapper_destroy(nullptr);
}

// Without a hint entry a hint does nothing.
TEST(Scenario, DISABLED_KilnHintWithoutEntry) {
  LinearModel m(3);
  // With g = 0 the wrapper uses CPU mode, and the CPU-only fake has no hint entry.
  const WrapperPtr w(vexo_kiln_wrapper_create(m.get(), 0));
  const uint64_t hint = 5;
  vexo_kiln_wrapper_hint(w.get(), &hint);
  EXPECT_TRUE(fake<const std::vector<uint64_t>* (*)()>("fake_kiln_last_hint")()->empty());
}

TEST(KilnWrapperTest, ModeTable) {
  // Each scenario copies one build of the fake under the single file name that the core loads.
  VEXO_EXPECT_SCENARIO("KilnModesWholeGpuSet", Options{{{FAKE_KILN, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnModesPartialGpuSet", Options{{{FAKE_KILN_GPU_CREATE_ONLY, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnModesNoGpuSet", Options{{{FAKE_KILN_CPU_ONLY, "libkiln_cppint.so"}}});
}

TEST(KilnWrapperTest, SearchResultsReportsAndHints) {
  VEXO_EXPECT_SCENARIO("KilnSearchResultsReportsAndHints", Options{{{FAKE_KILN, "libkiln_cppint.so"}}});
  // The hint test uses the CPU-only build, which lacks every hint entry.
  VEXO_EXPECT_SCENARIO("KilnHintWithoutEntry", Options{{{FAKE_KILN_CPU_ONLY, "libkiln_cppint.so"}}});
}

}  // namespace
