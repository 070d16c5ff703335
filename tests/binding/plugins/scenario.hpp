// Child-process scenarios for plug-in loading. A loaded plug-in stays loaded
// and a filled table never changes, so each scenario gets a fresh directory
// holding a copy of the core (and the fakes it asks for) and runs one
// DISABLED_ test of this binary in a child whose LD_LIBRARY_PATH points
// there; the child's failures show in its output and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vexo::test {

// The scenario directory, set in a scenario child only.
inline const char* scenario_dir() { return std::getenv("VEXO_SCENARIO_DIR"); }

inline void copy_into(const std::string& from, const std::string& dir, const std::string& name) {
  std::filesystem::copy_file(from, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

struct ScenarioRun {
  int exit_code = -1;
  std::string output;
};

struct ScenarioOptions {
  // (built file, name in the scenario directory)
  std::vector<std::pair<std::string, std::string>> files;
  // Make the library path relative: "." from inside the directory, or the
  // directory's own name from its parent.
  enum class Path { kAbsolute, kDot, kRelative } path = Path::kAbsolute;
};

// Runs DISABLED_<test> of suite Scenario in a child over a fresh directory.
inline ScenarioRun run_scenario(const std::string& test, const ScenarioOptions& options = {}) {
  std::string tmpl = std::string(VEXO_SCENARIO_ROOT) + "/s_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  const std::string dir = tmpl;
  copy_into(VEXO_TEST_CORE_COPY, dir, "libvexo_cppint.so");
  for (const auto& [from, name] : options.files) copy_into(from, dir, name);
  const std::string filter = "--gtest_filter=Scenario.DISABLED_" + test;
  const std::string out_path = dir + "/output.txt";
  std::string lib_path = dir, work_dir = dir;
  if (options.path == ScenarioOptions::Path::kDot) lib_path = ".";
  if (options.path == ScenarioOptions::Path::kRelative) {
    lib_path = std::filesystem::path(dir).filename().string();
    work_dir = VEXO_SCENARIO_ROOT;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    if (chdir(work_dir.c_str()) != 0) _exit(126);
    setenv("LD_LIBRARY_PATH", lib_path.c_str(), 1);
    setenv("VEXO_SCENARIO_DIR", dir.c_str(), 1);
    execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ScenarioRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  if (run.output.find("[  PASSED  ] 1 test") == std::string::npos) run.exit_code = run.exit_code ? run.exit_code : 1;
  std::filesystem::remove_all(dir);
  return run;
}

}  // namespace vexo::test

// Runs the child scenario and reports its output when it fails.
#define VEXO_EXPECT_SCENARIO(name, ...)                                    \
  do {                                                                     \
    const auto run_ = vexo::test::run_scenario(name, ##__VA_ARGS__);       \
    EXPECT_EQ(run_.exit_code, 0) << run_.output;                           \
  } while (0)
