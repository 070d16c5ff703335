// The host description of every solver result ("os", "cpu", "gpu", "ram")
// and the facts behind vexo_const_str. Each fact is read afresh from a fixed
// list of sources, the first that answers wins, and fixed texts stand in
// when none does; nothing here throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "binding/binding_api.hpp"
#include "binding/host_probe.hpp"

namespace vexo {

// The text without leading and trailing " \t\r\n".
VEXO_BINDING_API std::string si_trim(std::string_view text);
// A file's first line, trimmed; none when unreadable or empty.
VEXO_BINDING_API std::optional<std::string> si_read_text_1line(const std::string& path,
                                                              const HostProbe& probe = system_probe());
// si_read_text_1line read as a leading base-10 signed 64-bit number.
VEXO_BINDING_API std::optional<int64_t> si_read_ll_1line(const std::string& path,
                                                        const HostProbe& probe = system_probe());

// "/etc/os-release": PRETTY_NAME, else NAME (or "Linux") plus " " + VERSION.
VEXO_BINDING_API std::string get_os_name(const HostProbe& probe = system_probe());
// "/proc/cpuinfo", then lscpu, then the devicetree model, then "(unknown CPU)".
VEXO_BINDING_API std::string get_cpu_name(const HostProbe& probe = system_probe());
// Name of an ARM core by (implementer, part) code; empty when unknown.
VEXO_BINDING_API std::string get_arm_cpu_name(uint32_t implementer, uint32_t part);
VEXO_BINDING_API std::optional<double> get_cpu_max_ghz(const HostProbe& probe = system_probe());
VEXO_BINDING_API std::optional<int32_t> get_physical_cores_sysfs(int64_t n,
                                                                const HostProbe& probe = system_probe());
VEXO_BINDING_API std::optional<int32_t> get_physical_cores_cpuinfo(const HostProbe& probe = system_probe());
// name + "  (max G.GG GHz, C cores, T threads)" with the fallback fragments.
VEXO_BINDING_API std::string get_cpu_info(const HostProbe& probe = system_probe());
// "G.GGG GiB" or "(unknown)".
VEXO_BINDING_API std::string get_total_ram(const HostProbe& probe = system_probe());
// "name xN, ..." by ascending name from the NVIDIA management library, or
// "(none)".
VEXO_BINDING_API std::string get_gpu_info(const HostProbe& probe = system_probe());
VEXO_BINDING_API std::string get_hostname(const HostProbe& probe = system_probe());

// The text vexo_const_str gives for a key ("Invalid string parameter" for a
// null or unknown key).
VEXO_BINDING_API std::string const_str(const char* key, const HostProbe& probe = system_probe());

}  // namespace vexo
