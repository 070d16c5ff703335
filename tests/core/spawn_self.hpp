// Runs one test of this test binary in a fresh process with a chosen
// VEXO_NUM_THREADS (the worker count is read once per process), returning
// its exit status and what it printed.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace spawn_self {

struct Outcome {
  bool passed;
  std::string out;
};

// `test` is a full name such as "Suite.DISABLED_Name" (disabled tests run).
inline Outcome run_test(const std::string& test, const char* workers) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("VEXO_NUM_THREADS=", 0) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back(std::string("VEXO_NUM_THREADS=") + workers);
  std::vector<char*> envp;
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  Outcome result{false, {}};
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string path = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {path.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char buf[65536];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) result.out.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.passed =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.out.find("[  PASSED  ] 1 test") != std::string::npos;
  return result;
}

}  // namespace spawn_self
