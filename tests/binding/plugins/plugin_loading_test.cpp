// Plug-in location and loading on the shared core: the directory rule, the
// exact load and symbol messages of the three tables, required, optional and
// conditional entries, retry after a failure, one load under concurrent first
// use, and a search through a fake cppint plug-in whose energies beyond 2^64
// reach the result exactly. Each Scenario.DISABLED_* test runs only inside
// the child that its PluginLoadingTest parent starts.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "binding/easy_solver_result.hpp"
#include "binding/es_dispatch.hpp"
#include "binding/exhaustive_dispatch.hpp"
#include "binding/kiln_dispatch.hpp"
#include "binding/plugin_library.hpp"
#include "binding/result_filler.hpp"
#include "plugins/result_reading.hpp"
#include "plugins/scenario.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;
using vexo::test::run_scenario;
using vexo::test::scenario_dir;
using Options = vexo::test::ScenarioOptions;

// The tests check how the core finds its three plug-ins and fills their dispatch tables.
// directory_of_file turns a library path into its directory, and plugin_directory gives the
// directory of the core's own copy. kiln_library, exhaustive_library and load_easy_solver each
// open their plug-in from that directory. A loaded plug-in stays mapped, so every check that
// depends on load state is a Scenario.DISABLED_* test. Its PluginLoadingTest parent runs it
// through VEXO_EXPECT_SCENARIO in a child over a fresh directory, which holds the core and the
// files listed in Options. dir_slash gives that directory with a trailing slash.
std::string dir_slash() { return std::string(scenario_dir()) + "/"; }

// This is the text a failed open is expected to produce: the loader's path, then the dlerror text,
// which on glibc starts with the same path, so the path appears twice. Example:
// "./libfullscan_cppint.so: ./libfullscan_cppint.so: cannot open shared object file: No such file
// or directory".
std::string missing(const std::string& path) {
  return path + ": " + path + ": cannot open shared object file: No such file or directory";
}

// The result keeps everything up to and including the last slash. A bare file name gives "./", and
// an empty or null path falls back to "lib/".
TEST(PluginLoadingTest, DirectoryOfFile) {
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"/opt/vexora/lib/libvexo_cppint.so", "/opt/vexora/lib/"},
      {"./libvexo_cppint.so", "./"},
      {"rel/dir/libvexo_cppint.so", "rel/dir/"},
      {"libvexo_cppint.so", "./"},
      {"/libvexo_cppint.so", "/"},
      {"", "lib/"},
      {nullptr, "lib/"},
  };
  for (const Case& c : cases) {
    // The null case needs a printable label, because streaming a null char pointer into the trace
    // is undefined.
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    EXPECT_EQ(vexo::directory_of_file(c.name), c.expected);
  }
}

TEST(PluginLoadingTest, DirectoryIsTheCoreCopys) {
  const std::string copy = VEXO_TEST_CORE_COPY;
  // The parent loaded its core from VEXO_TEST_CORE_COPY, so the plug-in directory is that path cut
  // just after its last slash, and rfind + 1 keeps the slash.
  EXPECT_EQ(vexo::plugin_directory(), copy.substr(0, copy.rfind('/') + 1));
}

// --- Directory rule in children started with absolute and relative paths.

TEST(Scenario, DISABLED_DirectoryAbsolute) {
  // LD_LIBRARY_PATH is absolute here, so the core is found in the scenario directory itself. No
  // plug-in was copied, so the kiln error carries the full absolute path.
  EXPECT_EQ(vexo::plugin_directory(), dir_slash());
  EXPECT_THAT([] { vexo::kiln_library(); },
              ThrowsMessage<std::runtime_error>(testing::StrEq("KilnSolver: failed to load " +
                                                               missing(dir_slash() + "libkiln_cppint.so"))));
}

TEST(Scenario, DISABLED_DirectoryDot) {
  // The child works inside the scenario directory with LD_LIBRARY_PATH ".", so the directory stays
  // the relative "./" and so does the path in the error.
  EXPECT_EQ(vexo::plugin_directory(), "./");
  EXPECT_THAT([] { vexo::exhaustive_library(); },
              ThrowsMessage<std::runtime_error>(
                  testing::StrEq("ExhaustiveSolver: failed to load " + missing("./libfullscan_cppint.so"))));
}

TEST(Scenario, DISABLED_DirectoryRelative) {
  // With kRelative the child works in the scenario root and LD_LIBRARY_PATH is the directory's
  // bare name, so the expected directory is that name plus a slash.
  const std::string rel = std::filesystem::path(scenario_dir()).filename().string() + "/";
  EXPECT_EQ(vexo::plugin_directory(), rel);
  // A null variant loads the cppint plug-in, as libquicksolve_cppint.so in the message shows.
  EXPECT_THAT([] { vexo::load_easy_solver(nullptr); },
              ThrowsMessage<std::runtime_error>(testing::StrEq(
                  "EasySolver: failed to load " +
                  missing(std::filesystem::path(scenario_dir()).filename().string() + "/libquicksolve_cppint.so"))));
}

TEST(PluginLoadingTest, DirectoryRule) {
  // Each path form runs in its own process and directory. Options{{}, path} copies no extra files
  // and only changes how the library path names the directory.
  VEXO_EXPECT_SCENARIO("DirectoryAbsolute");
  VEXO_EXPECT_SCENARIO("DirectoryDot", Options{{}, Options::Path::kDot});
  VEXO_EXPECT_SCENARIO("DirectoryRelative", Options{{}, Options::Path::kRelative});
}

// --- Missing files: exact messages, retried until the file appears.

TEST(Scenario, DISABLED_MissingThenPresent) {
  // Nothing is mapped before the first use.
  EXPECT_EQ(dlopen((dir_slash() + "libkiln_cppint.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // These are the three file names the loaders look for in the scenario directory.
  const std::string kiln = dir_slash() + "libkiln_cppint.so";
  const std::string full = dir_slash() + "libfullscan_cppint.so";
  const std::string easy = dir_slash() + "libquicksolve_cppint.so";
  // Two rounds show that a failed load caches nothing: the second attempt goes back to the file
  // system and throws the identical message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_THAT([] { vexo::kiln_library(); },
                ThrowsMessage<std::runtime_error>(testing::StrEq("KilnSolver: failed to load " + missing(kiln))));
    EXPECT_THAT([] { vexo::exhaustive_library(); }, ThrowsMessage<std::runtime_error>(testing::StrEq(
                                                        "ExhaustiveSolver: failed to load " + missing(full))));
    EXPECT_THAT([] { vexo::load_easy_solver(nullptr); },
                ThrowsMessage<std::runtime_error>(testing::StrEq("EasySolver: failed to load " + missing(easy))));
  }
  // A variant other than cppint maps to libquicksolve_<name>.so. Only the message tail is
  // compared, since the directory part is covered above.
  EXPECT_THAT([] { vexo::load_easy_solver("c32e64"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("/libquicksolve_c32e64.so: cannot open shared object")));
  // The files appear only after the failures, so the loads that follow in the same process show
  // the earlier errors were not remembered.
  vexo::test::copy_into(FAKE_KILN, scenario_dir(), "libkiln_cppint.so");
  vexo::test::copy_into(FAKE_FULLSCAN, scenario_dir(), "libfullscan_cppint.so");
  vexo::test::copy_into(FAKE_EASY, scenario_dir(), "libquicksolve_cppint.so");
  const vexo::KilnDispatch& k = vexo::kiln_library();
  EXPECT_NE(k.handle, nullptr);
  // A loaded table is a single object: the second call returns the same reference instead of
  // loading again.
  EXPECT_EQ(&vexo::kiln_library(), &k);
  EXPECT_NE(vexo::exhaustive_library().create, nullptr);
  const vexo::ESDispatch& e = vexo::load_easy_solver(nullptr);
  // A null variant and "cppint" resolve to one table and one load.
  EXPECT_EQ(&vexo::load_easy_solver("cppint"), &e) << "null means cppint";
}

TEST(PluginLoadingTest, MissingFilesAreRetried) { VEXO_EXPECT_SCENARIO("MissingThenPresent"); }

// --- Required, optional and conditional entries.

TEST(Scenario, DISABLED_KilnFull) {
  const vexo::KilnDispatch& k = vexo::kiln_library();
  // The list holds the handle and the 22 entry points. The static_assert ties the list to the
  // struct's size, so a field added to KilnDispatch breaks the build here until the list grows.
  // With FAKE_KILN every slot must be filled, whether required or optional.
  const void* slots[] = {
      k.handle,           reinterpret_cast<void*>(k.init),
      reinterpret_cast<void*>(k.solver_create),  reinterpret_cast<void*>(k.solver_destroy),
      reinterpret_cast<void*>(k.solver_search),  reinterpret_cast<void*>(k.register_callback),
      reinterpret_cast<void*>(k.sol_list_count), reinterpret_cast<void*>(k.sol_list_get),
      reinterpret_cast<void*>(k.sol_list_destroy), reinterpret_cast<void*>(k.solver_get_info),
      reinterpret_cast<void*>(k.solver_free_info), reinterpret_cast<void*>(k.hint_solution),
      reinterpret_cast<void*>(k.cpu_solver_create), reinterpret_cast<void*>(k.cpu_solver_destroy),
      reinterpret_cast<void*>(k.cpu_solver_search), reinterpret_cast<void*>(k.cpu_register_callback),
      reinterpret_cast<void*>(k.cpu_sol_list_count), reinterpret_cast<void*>(k.cpu_sol_list_get),
      reinterpret_cast<void*>(k.cpu_sol_list_destroy), reinterpret_cast<void*>(k.cpu_hint_solution),
      reinterpret_cast<void*>(k.cpu_solver_get_info), reinterpret_cast<void*>(k.cpu_solver_free_info),
      reinterpret_cast<void*>(k.gpu_device_count)};
  static_assert(sizeof(vexo::KilnDispatch) == 23 * sizeof(void*));
  for (size_t i = 0; i < std::size(slots); ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  EXPECT_EQ(k.gpu_device_count(), 2);
  // The plug-in took vexo_const_str from the core when it was opened.
  vexo::KeyValue* info = k.cpu_solver_get_info(nullptr);
  EXPECT_STREQ(info[0].value, "2026.04.06");
  // The info array came from the plug-in, so it goes back through the plug-in's
  // cpu_solver_free_info.
  k.cpu_solver_free_info(info);
}

TEST(Scenario, DISABLED_KilnCpuOnly) {
  // The load succeeds with cpu_solver_search filled while the CPU hint and info entries,
  // solver_create, init and hint_solution are left null.
  const vexo::KilnDispatch& k = vexo::kiln_library();
  EXPECT_NE(k.cpu_solver_search, nullptr);
  EXPECT_EQ(k.cpu_hint_solution, nullptr);
  EXPECT_EQ(k.cpu_solver_get_info, nullptr);
  EXPECT_EQ(k.solver_create, nullptr);
  EXPECT_EQ(k.init, nullptr);
  EXPECT_EQ(k.hint_solution, nullptr);
}

TEST(Scenario, DISABLED_KilnGpuCreateOnly) {
  // The load succeeds with solver_create filled while solver_search and solver_destroy stay null,
  // and cpu_hint_solution is still filled.
  const vexo::KilnDispatch& k = vexo::kiln_library();
  EXPECT_NE(k.solver_create, nullptr);
  EXPECT_EQ(k.solver_search, nullptr);
  EXPECT_EQ(k.solver_destroy, nullptr);
  EXPECT_NE(k.cpu_hint_solution, nullptr);
}

TEST(Scenario, DISABLED_KilnNoCpuSearch) {
  // A missing required entry fails the whole load and names the symbol. The identical message on
  // the second call shows no half-filled table was kept.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_THAT([] { vexo::kiln_library(); },
                ThrowsMessage<std::runtime_error>(testing::StrEq("KilnSolver: symbol not found: vexo_kiln_cpu_solver_search")));
}

TEST(Scenario, DISABLED_KilnNoDeviceCount) {
  // vexo_kiln_gpu_device_count is required, unlike the GPU search entries, so its absence fails
  // the load.
  EXPECT_THAT([] { vexo::kiln_library(); },
              ThrowsMessage<std::runtime_error>(testing::StrEq("KilnSolver: symbol not found: vexo_kiln_gpu_device_count")));
}

TEST(Scenario, DISABLED_EasyNoRegister) {
  // For the easy table the register-callback entry is required, and a second attempt fails the
  // same way.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_THAT([] { vexo::load_easy_solver(nullptr); },
                ThrowsMessage<std::runtime_error>(
                    testing::StrEq("EasySolver: symbol not found: vexo_easy_solver_register_callback")));
}

TEST(Scenario, DISABLED_ExhaustiveNoRegister) {
  // The exhaustive table also requires its register-callback entry.
  EXPECT_THAT([] { vexo::exhaustive_library(); },
              ThrowsMessage<std::runtime_error>(
                  testing::StrEq("ExhaustiveSolver: symbol not found: vexo_exhaustive_register_callback")));
}

TEST(PluginLoadingTest, Entries) {
  // Each built plug-in is copied under the file name the loader asks for, so one loader meets each
  // set of exported symbols.
  VEXO_EXPECT_SCENARIO("KilnFull", Options{{{FAKE_KILN, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnCpuOnly", Options{{{FAKE_KILN_CPU_ONLY, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnGpuCreateOnly", Options{{{FAKE_KILN_GPU_CREATE_ONLY, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnNoCpuSearch", Options{{{FAKE_KILN_NO_CPU_SEARCH, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("KilnNoDeviceCount", Options{{{FAKE_KILN_NO_DEVICE_COUNT, "libkiln_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("EasyNoRegister", Options{{{FAKE_EASY_NO_REGISTER, "libquicksolve_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("ExhaustiveNoRegister", Options{{{FAKE_FULLSCAN_NO_REGISTER, "libfullscan_cppint.so"}}});
}

// --- Concurrent first use: every thread gets the one table.

TEST(Scenario, DISABLED_ConcurrentFirstUse) {
  constexpr int kThreads = 16;
  std::vector<const void*> kiln(kThreads), full(kThreads), easy(kThreads);
  std::vector<std::thread> threads;
  // Odd threads pass nullptr and even ones "cppint", so both spellings race on the first load of
  // the same table.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      kiln[i] = &vexo::kiln_library();
      full[i] = &vexo::exhaustive_library();
      easy[i] = &vexo::load_easy_solver(i % 2 ? nullptr : "cppint");
    });
  for (auto& t : threads) t.join();
  // Every address must equal thread 0's, so each loader fills one table even when the first calls
  // overlap.
  for (int i = 1; i < kThreads; ++i) {
    EXPECT_EQ(kiln[i], kiln[0]);
    EXPECT_EQ(full[i], full[0]);
    EXPECT_EQ(easy[i], easy[0]);
  }
}

TEST(PluginLoadingTest, ConcurrentFirstUse) {
  VEXO_EXPECT_SCENARIO("ConcurrentFirstUse", Options{{{FAKE_KILN, "libkiln_cppint.so"},
                                                       {FAKE_FULLSCAN, "libfullscan_cppint.so"},
                                                       {FAKE_EASY, "libquicksolve_cppint.so"}}});
}

// --- A search through fake cppint plug-ins into a result.

using vexo::test::energy_of;
using vexo::test::ResultPtr;

TEST(Scenario, DISABLED_EasySearchIntoResult) {
  const vexo::ESDispatch& t = vexo::load_easy_solver(nullptr);
  // Tables of 3 + 2 x0 over 70 variables' worth of words (n = 70).
  const energy_t constant = (energy_t(1) << 80) + 3;
  const energy_t coeff = 2;
  const uint32_t counts[] = {1};
  const uint32_t lit0[] = {0};
  const uint32_t* lits[] = {lit0};
  const energy_t* coeffs[] = {&coeff};
  // 70 variables need two 64-bit words, so packed solutions take more than one word.
  void* solver = t.create(nullptr, 70, 1, &constant, counts, lits, coeffs);

  // A parameter list ends with a pair of nulls. topk_sols asks for three list entries.
  const vexo::KeyValue params[] = {{"topk_sols", "3"}, {nullptr, nullptr}};
  EasySolverABI rec(70);
  void* list = t.search(solver, &rec, params);
  const ResultPtr r(vexo::fill_five_cell_result<EasySolverABI>(
      rec, {list, t.sol_list_count, t.sol_list_destroy}, t.sol_list_get, 0.5, {solver, t.get_info, t.free_info}));
  // The expected best energy is (2^80 + 3)·2^70 − 1 = 2^150 + 3·2^70 − 1, so every limb must reach
  // the result unchanged.
  EXPECT_EQ(energy_of(r.get(), -1), (constant << 70) - 1);
  ASSERT_EQ(vexo_easy_solver_result_topk_count(r.get()), 3u);
  // Entry i must be 1 − 2^(64i+1). i = 0 gives −1 in one limb, i = 1 gives 1 − 2^65 in two limbs,
  // and i = 2 gives 1 − 2^129 in three.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(energy_of(r.get(), i), -(energy_t(1) << (64 * i + 1)) + 1) << i;
  EXPECT_EQ(vexo_easy_solver_result_topk_bits(r.get(), 2)[1], 3u);
  std::vector<std::string> pairs;
  // The values of run_time (index 0) and of the entries past index 2 are left out of the
  // comparison and only their keys are checked. Indexes 1 and 2 are compared in full.
  for (uint64_t i = 0; i < vexo_easy_solver_result_info_count(r.get()); ++i)
    pairs.push_back(std::string(vexo_easy_solver_result_info_key(r.get(), i)) + "=" +
                    (i == 0 || i > 2 ? "" : vexo_easy_solver_result_info_value(r.get(), i)));
  EXPECT_THAT(pairs, ElementsAre("run_time=", "var_count=4", "version=2026.04.06", "os=", "cpu=", "gpu=", "ram="));

  // A plug-in exception passes through the C entry to the caller.
  const vexo::KeyValue bad[] = {{"throw", "1"}, {nullptr, nullptr}};
  EasySolverABI rec2(70);
  // The "throw" parameter makes the plug-in raise std::invalid_argument, and that exception type
  // reaches the test through the table's search pointer.
  EXPECT_THROW(t.search(solver, &rec2, bad), std::invalid_argument);
  // The solver still has to be destroyed after the failed search.
  t.destroy(solver);
}

TEST(Scenario, DISABLED_ExhaustiveWithoutInfo) {
  const vexo::ExhaustiveDispatch& t = vexo::exhaustive_library();
  // The exhaustive table loads with both info entries null, and fill_five_cell_result must still
  // build a result from null info functions.
  EXPECT_EQ(t.get_info, nullptr);
  EXPECT_EQ(t.free_info, nullptr);
  const energy_t constant = 0;
  void* solver = t.create(nullptr, 0, 0, &constant, nullptr, nullptr, nullptr, -1);
  const vexo::KeyValue params[] = {{nullptr, nullptr}};
  ExhaustiveABI rec(0);
  void* list = t.search(solver, &rec, params);
  const ResultPtr r(vexo::fill_five_cell_result<ExhaustiveABI>(
      rec, {list, t.sol_list_count, t.sol_list_destroy}, t.sol_list_get, 0.0, {solver, t.get_info, t.free_info}));
  // The solver is destroyed before the result is read, so the checks below need a result that no
  // longer depends on it.
  t.destroy(solver);
  EXPECT_EQ(energy_of(r.get(), -1), -(energy_t(1) << 100) + 1);
  // Even without info functions the result has five info entries, and with zero variables its bits
  // pointer is null.
  EXPECT_EQ(vexo_easy_solver_result_info_count(r.get()), 5u);
  EXPECT_EQ(vexo_easy_solver_result_bits(r.get()), nullptr);
}

TEST(PluginLoadingTest, SearchThroughFakePlugins) {
  // Each search runs in its own child, so each sees only the one plug-in it copies.
  VEXO_EXPECT_SCENARIO("EasySearchIntoResult", Options{{{FAKE_EASY, "libquicksolve_cppint.so"}}});
  VEXO_EXPECT_SCENARIO("ExhaustiveWithoutInfo", Options{{{FAKE_FULLSCAN, "libfullscan_cppint.so"}}});
}

}  // namespace
