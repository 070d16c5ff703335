// A HostProbe fed from canned files and pipe output, so that every source
// and fallback of the host description can be driven without the machine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "binding/host_probe.hpp"

namespace vexo::test {

class FakeHostProbe : public HostProbe {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> pipes;  // keyed by the grep pattern in the command
  long processors = 0;
  std::optional<uint64_t> ram;
  std::optional<std::string> host;
  std::vector<std::string> nvml_names = {"/nonexistent/libnvidia-ml.so.1"};
  mutable std::vector<std::string> commands;

  std::optional<std::string> read_file(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> pipe_first_line(const char* command) const override {
    commands.emplace_back(command);
    for (const auto& [pattern, line] : pipes)
      if (std::string(command).find("'" + pattern + "'") != std::string::npos) return line;
    return std::nullopt;
  }
  long online_processors() const override { return processors; }
  std::optional<uint64_t> total_ram_bytes() const override { return ram; }
  std::optional<std::string> hostname() const override { return host; }
  std::vector<std::string> nvml_library_names() const override { return nvml_names; }
};

}  // namespace vexo::test
