// HostProbe, the one door through which the host description reaches the
// machine: files, the fixed lscpu pipes, processor count, memory, host name
// and the NVIDIA management library. The base class reads the real system;
// tests derive from it to feed canned files and command output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding_api.hpp"

namespace vexo {

class VEXO_BINDING_API HostProbe {
 public:
  virtual ~HostProbe() = default;

  // The whole file; none when it cannot be opened.
  virtual std::optional<std::string> read_file(const std::string& path) const;
  // First line (at most 255 characters) of a fixed shell command opened as a
  // read pipe; none when the pipe cannot be opened or prints nothing.
  virtual std::optional<std::string> pipe_first_line(const char* command) const;
  // sysconf of the online-processor count.
  virtual long online_processors() const;
  // sysinfo's total memory times its unit; none when sysinfo fails.
  virtual std::optional<uint64_t> total_ram_bytes() const;
  // gethostname into a buffer of the host-name maximum + 1 (256 when the
  // maximum is below 1); none when it fails.
  virtual std::optional<std::string> hostname() const;
  // File names tried in order for the NVIDIA management library.
  virtual std::vector<std::string> nvml_library_names() const;
};

// The probe of the real machine.
VEXO_BINDING_API const HostProbe& system_probe();

}  // namespace vexo
