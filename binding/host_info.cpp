// Host description sources and formats. Files are split into lines here, the
// lscpu filter runs in the shell text that the probe pipes, and every number
// text is written and read without the process's locale (number_text.hpp).
#include "binding/host_info.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "binding/number_text.hpp"

namespace vexo {

namespace {

// Returned unchanged by const_str for the "version" key.
constexpr const char* kVersion = "2026.04.06";
// Both pipes force the C locale so lscpu prints the English field labels the grep looks for; grep
// -i matches them case-insensitively, and lscpu's error output is discarded so only matching lines
// reach the probe.
constexpr const char* kModelNamePipe = "LC_ALL=C LANG=C lscpu 2>/dev/null | grep -i 'Model name'";
constexpr const char* kMaxMhzPipe = "LC_ALL=C LANG=C lscpu 2>/dev/null | grep -i 'CPU max MHz'";

// getline splits on '\n' only, so a '\r' stays at the end of each line until callers trim it. A
// last line without a newline is still kept, and empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Prefix match only: substr clamps at the end, so a prefix longer than s compares unequal and
// gives false.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Text after the first ':' trimmed; none when there is no ':'.
std::optional<std::string> after_colon(std::string_view line) {
  // Only the first colon counts: "cpu MHz\t\t: 2400.000" gives "2400.000", and "a: b: c" gives "b:
  // c".
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return si_trim(line.substr(colon + 1));
}

// strtoul with automatic base: 0x hexadecimal, leading 0 octal.
std::optional<uint32_t> parse_code(const std::string& text) {
  // Base 0 lets strtoul pick the base from the text: "0x41" reads as 65, "010" as 8 and "12" as
  // 12. Text after the digits is ignored; no digits at all gives none.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (end == text.c_str()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// The range check comes before the narrowing cast, so a value outside int32 reads as none instead
// of wrapping.
std::optional<int32_t> parse_int32(const std::string& text) {
  const auto v = parse_leading_int64(text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

// The first line carrying a name label returns at once, even if implementer and part lines were
// already seen. Otherwise the last readable implementer and part values are kept and looked up in
// the ARM table.
std::optional<std::string> cpu_name_from_cpuinfo(const HostProbe& probe) {
  const auto text = probe.read_file("/proc/cpuinfo");
  if (!text) return std::nullopt;
  std::optional<uint32_t> implementer, part;
  for (const std::string& raw : split_lines(*text)) {
    const std::string line = si_trim(raw);
    const bool has_colon = line.find(':') != std::string::npos;
    if ((starts_with(line, "model name") || starts_with(line, "Hardware") || starts_with(line, "Processor")) &&
        has_colon) {
      // has_colon holds here, so after_colon has a value. " @ " and all text after it are cut: "X
      // CPU @ 3.00GHz" becomes "X CPU".
      std::string name = *after_colon(line);
      const size_t at = name.find(" @ ");
      if (at != std::string::npos) name.erase(at);
      return name;
    }
    if (starts_with(line, "CPU implementer") && has_colon) {
      if (auto v = parse_code(*after_colon(line))) implementer = v;
    } else if (starts_with(line, "CPU part") && has_colon) {
      if (auto v = parse_code(*after_colon(line))) part = v;
    }
  }
  // Both codes are required. A pair the table does not know gives an empty name, and then none, so
  // get_cpu_name tries its next source.
  if (implementer && part) {
    std::string name = get_arm_cpu_name(*implementer, *part);
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

}  // namespace

// Whitespace-only or empty text gives "". " \t4\r\n" gives "4".
std::string si_trim(std::string_view text) {
  const char* ws = " \t\r\n";
  const size_t first = text.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(ws);
  return std::string(text.substr(first, last - first + 1));
}

// Only the text up to the first newline counts; with no newline the whole text is used. A missing
// file or a blank first line gives none.
std::optional<std::string> si_read_text_1line(const std::string& path, const HostProbe& probe) {
  const auto text = probe.read_file(path);
  if (!text) return std::nullopt;
  std::string line = si_trim(text->substr(0, text->find('\n')));
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<int64_t> si_read_ll_1line(const std::string& path, const HostProbe& probe) {
  const auto line = si_read_text_1line(path, probe);
  if (!line) return std::nullopt;
  return parse_leading_int64(*line);
}

// Keys and values are trimmed and blank or '#' lines skipped. Quotes are stripped only when the
// same quote opens and closes the value, and a repeated key keeps its last value. A non-empty
// PRETTY_NAME wins; otherwise NAME="Foo" and VERSION="1 (x)" give "Foo 1 (x)". A missing file or
// missing NAME gives "Linux".
std::string get_os_name(const HostProbe& probe) {
  const auto text = probe.read_file("/etc/os-release");
  if (!text) return "Linux";
  std::map<std::string, std::string> values;
  for (const std::string& raw : split_lines(*text)) {
    const std::string line = si_trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = si_trim(std::string_view(line).substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values[si_trim(std::string_view(line).substr(0, eq))] = value;
  }
  const auto pretty = values.find("PRETTY_NAME");
  if (pretty != values.end() && !pretty->second.empty()) return pretty->second;
  const auto name_it = values.find("NAME");
  std::string name = name_it != values.end() ? name_it->second : "Linux";
  const auto version = values.find("VERSION");
  if (version != values.end() && !version->second.empty()) name += " " + version->second;
  return name;
}

// Sources are tried in order: /proc/cpuinfo, the lscpu "Model name" line, the devicetree model,
// then "(unknown CPU)".
std::string get_cpu_name(const HostProbe& probe) {
  if (auto name = cpu_name_from_cpuinfo(probe)) return *name;
  if (const auto line = probe.pipe_first_line(kModelNamePipe)) {
    if (auto name = after_colon(*line)) return *name;
  }
  if (auto model = probe.read_file("/sys/firmware/devicetree/base/model")) {
    std::string line = model->substr(0, model->find('\n'));
    // The devicetree model ends in a NUL byte, and only that one byte is dropped.
    if (!line.empty() && line.back() == '\0') line.pop_back();
    if (!line.empty()) return line;
  }
  return "(unknown CPU)";
}

// A row must match both codes. The scan is linear and returns an empty string when nothing
// matches.
std::string get_arm_cpu_name(uint32_t implementer, uint32_t part) {
  struct Row {
    uint32_t implementer, part;
    const char* name;
  };
  static constexpr Row kRows[] = {
      {0x41, 0xD03, "ARM Cortex-A53"},    {0x41, 0xD04, "ARM Cortex-A35"},     {0x41, 0xD05, "ARM Cortex-A55"},
      {0x41, 0xD07, "ARM Cortex-A57"},    {0x41, 0xD08, "ARM Cortex-A72"},     {0x41, 0xD09, "ARM Cortex-A73"},
      {0x41, 0xD0A, "ARM Cortex-A75"},    {0x41, 0xD0B, "ARM Cortex-A76"},     {0x41, 0xD0C, "ARM Neoverse-N1"},
      {0x41, 0xD0D, "ARM Cortex-A77"},    {0x41, 0xD40, "ARM Neoverse-V1"},    {0x41, 0xD41, "ARM Cortex-A78"},
      {0x41, 0xD42, "ARM Cortex-A78AE"},  {0x41, 0xD44, "ARM Cortex-X1"},      {0x41, 0xD46, "ARM Cortex-A510"},
      {0x41, 0xD47, "ARM Cortex-A710"},   {0x41, 0xD48, "ARM Cortex-X2"},      {0x41, 0xD49, "ARM Neoverse-N2"},
      {0x41, 0xD4A, "ARM Neoverse-E1"},   {0x41, 0xD4B, "ARM Cortex-A78C"},    {0x41, 0xD4C, "ARM Cortex-X1C"},
      {0x41, 0xD4D, "ARM Cortex-A715"},   {0x41, 0xD4E, "ARM Cortex-X3"},      {0x41, 0xD4F, "ARM Neoverse-V2"},
      {0x41, 0xD80, "ARM Cortex-A520"},   {0x41, 0xD81, "ARM Cortex-A720"},    {0x41, 0xD82, "ARM Cortex-X4"},
      {0x41, 0xD84, "ARM Neoverse-V3"},   {0x41, 0xD85, "ARM Cortex-X925"},    {0x41, 0xD87, "ARM Cortex-A725"},
      {0x51, 0x800, "Qualcomm Kryo 260"}, {0x51, 0x801, "Qualcomm Kryo 280"},  {0x51, 0x802, "Qualcomm Kryo 385"},
      {0x51, 0x803, "Qualcomm Kryo 485"}, {0x51, 0x804, "Qualcomm Kryo 585"},  {0x51, 0x805, "Qualcomm Kryo 680"},
      {0x61, 0x22, "Apple Icestorm-M1"},  {0x61, 0x23, "Apple Firestorm-M1"},  {0x61, 0x28, "Apple Blizzard-M2"},
      {0x61, 0x29, "Apple Avalanche-M2"}, {0x61, 0x30, "Apple Sawtooth-M3"},   {0x61, 0x31, "Apple Everest-M3"},
      {0xC0, 0xAC3, "Ampere Altra"},      {0xC0, 0xAC4, "Ampere Altra Max"},
  };
  // Fixes the row count, so an added or lost row fails the build until this count is updated.
  static_assert(std::size(kRows) == 44);
  for (const Row& row : kRows)
    if (row.implementer == implementer && row.part == part) return row.name;
  return {};
}

std::optional<double> get_cpu_max_ghz(const HostProbe& probe) {
  for (const char* path : {"/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
                           "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq"}) {
    // The sysfs files hold kHz: 3500000 becomes 3.5 GHz. cpuinfo_max_freq is tried before
    // scaling_max_freq.
    if (const auto khz = si_read_ll_1line(path, probe)) return static_cast<double>(*khz) / 1e6;
  }
  if (const auto line = probe.pipe_first_line(kMaxMhzPipe)) {
    if (const auto text = after_colon(*line)) {
      const auto mhz = parse_leading_double(*text);
      // lscpu reports MHz: 3500.0000 becomes 3.5.
      if (mhz && *mhz > 0) return *mhz / 1000.0;
    }
  }
  // Takes the highest "cpu MHz" over all cores. Lines are not trimmed here, so only lines that
  // start with the label count.
  if (const auto text = probe.read_file("/proc/cpuinfo")) {
    double best = -1.0;
    for (const std::string& line : split_lines(*text)) {
      if (!starts_with(line, "cpu MHz")) continue;
      const auto value_text = after_colon(line);
      if (!value_text) continue;
      const auto mhz = parse_leading_double(*value_text);
      if (mhz && *mhz > best) best = *mhz;
    }
    if (best > 0) return best / 1000.0;
  }
  return std::nullopt;
}

// Hyperthread siblings share a (package, core) pair, so 8 threads over 4 two-thread cores count as
// 4. CPUs missing either file are skipped, and n below 1 (an unknown thread count) gives none.
std::optional<int32_t> get_physical_cores_sysfs(int64_t n, const HostProbe& probe) {
  if (n < 1) return std::nullopt;
  std::set<std::pair<int32_t, int32_t>> cores;
  for (int64_t i = 0; i < n; ++i) {
    const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
    const auto package = si_read_ll_1line(dir + "physical_package_id", probe);
    const auto core = si_read_ll_1line(dir + "core_id", probe);
    if (package && core) cores.emplace(static_cast<int32_t>(*package), static_cast<int32_t>(*core));
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<int32_t>(cores.size());
}

std::optional<int32_t> get_physical_cores_cpuinfo(const HostProbe& probe) {
  const auto text = probe.read_file("/proc/cpuinfo");
  if (!text) return std::nullopt;
  std::set<std::pair<int32_t, int32_t>> cores;
  int32_t package = -1, core = -1;
  // Resetting both ids after each block keeps a block without one of the ids from inheriting the
  // previous block's value.
  auto close_block = [&] {
    if (package >= 0 && core >= 0) cores.emplace(package, core);
    package = core = -1;
  };
  for (const std::string& raw : split_lines(*text)) {
    const std::string line = si_trim(raw);
    if (line.empty()) {
      close_block();
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = si_trim(std::string_view(line).substr(0, colon));
    if (key != "physical id" && key != "core id") continue;
    const auto value = parse_int32(si_trim(std::string_view(line).substr(colon + 1)));
    if (!value) continue;
    (key == "physical id" ? package : core) = *value;
  }
  // Closes the last block when the file does not end with a blank line.
  close_block();
  if (cores.empty()) return std::nullopt;
  return static_cast<int32_t>(cores.size());
}

// Example: "Name  (max 3.50 GHz, 4 cores, 8 threads)". When sysfs gives no core count,
// /proc/cpuinfo is tried. The threads part is left out when the count is not positive.
std::string get_cpu_info(const HostProbe& probe) {
  const std::string name = get_cpu_name(probe);
  const long threads = probe.online_processors();
  const auto ghz = get_cpu_max_ghz(probe);
  auto cores = get_physical_cores_sysfs(threads, probe);
  if (!cores) cores = get_physical_cores_cpuinfo(probe);
  std::string text = name + "  (";
  text += ghz ? "max " + format_fixed(*ghz, 2) + " GHz" : "max (unknown) GHz";
  text += cores ? ", " + std::to_string(*cores) + " cores" : ", (unknown) cores";
  if (threads > 0) text += ", " + std::to_string(threads) + " threads";
  return text + ")";
}

std::string get_total_ram(const HostProbe& probe) {
  const auto bytes = probe.total_ram_bytes();
  if (!bytes || *bytes == 0) return "(unknown)";
  // Divides by 2^30: 17179869184 bytes gives "16.000 GiB". Absent or zero gives "(unknown)".
  return format_fixed(static_cast<double>(*bytes) / static_cast<double>(uint64_t{1} << 30), 3) + " GiB";
}

std::string get_gpu_info(const HostProbe& probe) {
  void* lib = nullptr;
  // The first name that dlopen accepts is used. Closer unloads the library on every return after
  // this point.
  for (const std::string& name : probe.nvml_library_names()) {
    lib = dlopen(name.c_str(), RTLD_LAZY);
    if (lib != nullptr) break;
  }
  if (lib == nullptr) return "(none)";
  struct Closer {
    void* lib;
    ~Closer() { dlclose(lib); }
  } closer{lib};

  using InitFn = int (*)();
  using CountFn = int (*)(unsigned*);
  using HandleFn = int (*)(unsigned, void**);
  using NameFn = int (*)(void*, char*, unsigned);
  const auto init = reinterpret_cast<InitFn>(dlsym(lib, "nvmlInit_v2"));
  const auto shutdown = reinterpret_cast<InitFn>(dlsym(lib, "nvmlShutdown"));
  const auto count_fn = reinterpret_cast<CountFn>(dlsym(lib, "nvmlDeviceGetCount_v2"));
  const auto handle_fn = reinterpret_cast<HandleFn>(dlsym(lib, "nvmlDeviceGetHandleByIndex_v2"));
  const auto name_fn = reinterpret_cast<NameFn>(dlsym(lib, "nvmlDeviceGetName"));
  // All five NVML entries must resolve and init must return 0; otherwise "(none)".
  if (!init || !shutdown || !count_fn || !handle_fn || !name_fn || init() != 0) return "(none)";

  std::map<std::string, int> names;
  unsigned count = 0;
  if (count_fn(&count) == 0) {
    for (unsigned i = 0; i < count; ++i) {
      void* device = nullptr;
      char buf[256] = {};
      if (handle_fn(i, &device) == 0 && name_fn(device, buf, sizeof buf) == 0) {
        // Forces termination in case the name fills the buffer.
        buf[sizeof buf - 1] = '\0';
        ++names[buf];
      }
    }
  }
  std::string text;
  // The map orders names alphabetically and counts identical names: two same-named devices give
  // "Name x2".
  for (const auto& [name, n] : names) {
    if (!text.empty()) text += ", ";
    text += name + " x" + std::to_string(n);
  }
  // Reached only after a successful init, which keeps each init paired with one shutdown.
  shutdown();
  return text.empty() ? "(none)" : text;
}

std::string get_hostname(const HostProbe& probe) { return probe.hostname().value_or("(unknown)"); }

// A null or unknown key gives "Invalid string parameter". "compilation_date" is the compiler's
// __DATE__ for this translation unit.
std::string const_str(const char* key, const HostProbe& probe) {
  if (key == nullptr) return "Invalid string parameter";
  const std::string_view k = key;
  if (k == "compilation_date") return __DATE__;
  if (k == "version") return kVersion;
  if (k == "cpu_name") return get_cpu_name(probe);
  if (k == "cpu_threads") return std::to_string(probe.online_processors());
  if (k == "total_ram") return get_total_ram(probe);
  if (k == "hostname") return get_hostname(probe);
  return "Invalid string parameter";
}

}  // namespace vexo
