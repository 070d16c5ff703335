// The real machine behind HostProbe. The lscpu commands reach popen as fixed
// texts only; the pipe is opened close-on-exec so that concurrent spawns on
// other threads do not inherit it.
#include "binding/host_probe.hpp"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace vexo {

// Binary mode keeps the bytes as stored; an existing empty file yields an empty string, not none.
std::optional<std::string> HostProbe::read_file(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> HostProbe::pipe_first_line(const char* command) const {
  struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
  };
  // The closer runs pclose on every return below, including when fgets reads nothing.
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command, "re"));
  if (!pipe) return std::nullopt;
  char buf[256];
  // fgets stops after the first newline and keeps it, so callers must trim; a longer line is cut
  // at 255 characters.
  if (std::fgets(buf, sizeof buf, pipe.get()) == nullptr) return std::nullopt;
  return std::string(buf);
}

long HostProbe::online_processors() const { return sysconf(_SC_NPROCESSORS_ONLN); }

std::optional<uint64_t> HostProbe::total_ram_bytes() const {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return std::nullopt;
  // Both factors are widened before multiplying, so a 32-bit unsigned long cannot wrap on large
  // memory.
  return static_cast<uint64_t>(si.totalram) * static_cast<uint64_t>(si.mem_unit);
}

std::optional<std::string> HostProbe::hostname() const {
  const long max = sysconf(_SC_HOST_NAME_MAX);
  const size_t len = max < 1 ? 256 : static_cast<size_t>(max) + 1;
  std::string buf(len, '\0');
  if (gethostname(buf.data(), len) != 0) return std::nullopt;
  // A truncated name may lack its terminator; forcing one makes c_str below stop inside the buffer
  // and drop the zero padding.
  buf[len - 1] = '\0';
  return std::string(buf.c_str());
}

std::vector<std::string> HostProbe::nvml_library_names() const {
  return {"libnvidia-ml.so.1", "libnvidia-ml.so"};
}

const HostProbe& system_probe() {
  static const HostProbe probe;
  return probe;
}

}  // namespace vexo
