// Host description: each source and fallback driven through a fake probe
// (os-release, cpuinfo on x86 and ARM, the lscpu pipes, devicetree, clock,
// cores, memory), the exact formats, vexo_const_str's keys and per-thread
// buffers, locale independence, and the shapes this machine reports.
#include "binding/host_info.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "comma_locale.hpp"
#include "fake_host_probe.hpp"
#include "vexo/vexo.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using vexo::test::FakeHostProbe;

const char* kCpuinfo = "/proc/cpuinfo";
const char* kMaxFreq = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
const char* kScalingFreq = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq";
const char* kDeviceTree = "/sys/firmware/devicetree/base/model";

// Each case plants os-release text, or leaves it unreadable, and checks get_os_name. A non-empty
// PRETTY_NAME wins; otherwise NAME and VERSION are joined by a space, with "Linux" used when there
// is no NAME. So "VERSION=3" gives "Linux 3", while an empty NAME with VERSION=4 gives " 4".
// Quotes are stripped only when both ends carry the same quote character.
TEST(HostInfoTest, OsNameFromOsRelease) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string expected;
  } cases[] = {
      {"pretty name wins", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"empty pretty name falls back", "PRETTY_NAME=\"\"\nNAME=\"Foo\"\nVERSION='2'\n", "Foo 2"},
      {"no file", std::nullopt, "Linux"},
      {"only version", "VERSION=3\n", "Linux 3"},
      {"empty name kept", "NAME=\nVERSION=4\n", " 4"},
      {"one-sided quote kept", "NAME=\"Foo\n", "\"Foo"},
      {"single quote character kept", "NAME=\"\n", "\""},
      {"mismatched quotes kept", "NAME=\"Foo'\n", "\"Foo'"},
      {"comments and blanks skipped", "# PRETTY_NAME=x\n\n  \nNAME=Bar\n", "Bar"},
      {"later key overrides", "NAME=A\nNAME=B\n", "B"},
      {"spaces around key and value", "  NAME = Baz  \n VERSION =  7 \n", "Baz 7"},
      {"split at the first =", "NAME=a=b\n", "a=b"},
      {"line without = skipped", "garbage\nNAME=Q\n", "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh probe per case, so no file from an earlier case leaks into the next.
    FakeHostProbe probe;
    if (c.file) probe.files["/etc/os-release"] = *c.file;
    EXPECT_EQ(vexo::get_os_name(probe), c.expected);
  }
}

// The cases trace the source order. First comes cpuinfo's first "model name" or "Hardware" line,
// with any " @ " clock rate cut off. Then the ARM implementer and part codes through
// get_arm_cpu_name, where the last line of each code wins. Then the trimmed lscpu "Model name"
// line, then the devicetree model with its NUL removed, and finally "(unknown CPU)". An empty
// model name still ends the search and is returned.
TEST(HostInfoTest, CpuNameSources) {
  struct Case {
    const char* name;
    std::optional<std::string> cpuinfo;
    std::optional<std::string> lscpu;
    std::optional<std::string> devicetree;
    std::string expected;
  } cases[] = {
      {"x86 clock rate cut", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n", {}, {},
       "Intel(R) Core(TM) i7-8700 CPU"},
      {"first model name line ends the search", "model name : A @ 1GHz\nmodel name : B\n", {}, {}, "A"},
      {"empty model name is returned", "model name\t:\nCPU implementer : 0x41\n", "Model name: X\n", {}, ""},
      {"Hardware line", "Hardware : Raspberry Pi @ home\n", {}, {}, "Raspberry Pi"},
      {"ARM codes", "CPU implementer\t: 0x41\nCPU part\t: 0xd0c\n", "Model name: lscpu\n", {}, "ARM Neoverse-N1"},
      {"octal implementer", "CPU implementer : 0101\nCPU part : 0xd0c\n", {}, {}, "ARM Neoverse-N1"},
      {"last code line wins", "CPU implementer : 0x51\nCPU part : 0x800\nCPU part : 0x805\n", {}, {},
       "Qualcomm Kryo 680"},
      {"unknown part goes to lscpu", "CPU implementer : 0x41\nCPU part : 0xfff\n", "Model name:   X  \n", {}, "X"},
      {"lowercase processor line is not a name", "processor : 0\n", "Model name: AMD EPYC\n", {}, "AMD EPYC"},
      {"lscpu without colon goes on", {}, "nothing here\n", std::string("Board X\0", 8), "Board X"},
      {"devicetree NUL removed", {}, {}, std::string("Pine64\0", 7), "Pine64"},
      {"empty devicetree", {}, {}, std::string("\0", 1), "(unknown CPU)"},
      {"no source", {}, {}, {}, "(unknown CPU)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostProbe probe;
    if (c.cpuinfo) probe.files[kCpuinfo] = *c.cpuinfo;
    // The fake answers a command only when the quoted grep pattern appears in it, so this key
    // serves just the 'Model name' lscpu command.
    if (c.lscpu) probe.pipes["Model name"] = *c.lscpu;
    // The cases build these texts with an explicit length so the trailing NUL of a devicetree
    // model file is kept.
    if (c.devicetree) probe.files[kDeviceTree] = *c.devicetree;
    EXPECT_EQ(vexo::get_cpu_name(probe), c.expected);
  }
}

// With no pipes canned, every lscpu lookup fails. The recorded list then shows that each function
// runs exactly one command, in this order, with the C locale forced so the labels match the grep
// patterns.
TEST(HostInfoTest, LscpuCommandsAreTheFixedTexts) {
  FakeHostProbe probe;
  vexo::get_cpu_name(probe);
  vexo::get_cpu_max_ghz(probe);
  EXPECT_THAT(probe.commands,
              testing::ElementsAre("LC_ALL=C LANG=C lscpu 2>/dev/null | grep -i 'Model name'",
                                   "LC_ALL=C LANG=C lscpu 2>/dev/null | grep -i 'CPU max MHz'"));
}

// A pair missing from the table gives "", even a part number known under another implementer
// (0xD03 under 0x51). That empty result is what sends get_cpu_name on to lscpu.
TEST(HostInfoTest, ArmTable) {
  EXPECT_EQ(vexo::get_arm_cpu_name(0x41, 0xD03), "ARM Cortex-A53");
  EXPECT_EQ(vexo::get_arm_cpu_name(0x51, 0x805), "Qualcomm Kryo 680");
  EXPECT_EQ(vexo::get_arm_cpu_name(0x61, 0x31), "Apple Everest-M3");
  EXPECT_EQ(vexo::get_arm_cpu_name(0xC0, 0xAC4), "Ampere Altra Max");
  EXPECT_EQ(vexo::get_arm_cpu_name(0x41, 0x800), "");
  EXPECT_EQ(vexo::get_arm_cpu_name(0x51, 0xD03), "");
}

// Clock sources are tried in order. First cpufreq's cpuinfo_max_freq in kHz (3900000 → 3.9 GHz,
// beating lscpu's 5000). Then scaling_max_freq when that file doesn't parse. Then lscpu "CPU max
// MHz" (3500 → 3.5). Last, the largest parsable "cpu MHz" in cpuinfo (2400 among 2096.018, 100 and
// "bad"). A zero from cpufreq is returned as it is, while a zero or garbage lscpu value falls
// through.
TEST(HostInfoTest, MaxClockSources) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<std::string> lscpu;
    std::optional<double> expected;
  } cases[] = {
      {"cpufreq max", {{kMaxFreq, "3900000\n"}, {kScalingFreq, "1000000"}}, "CPU max MHz: 5000", 3.9},
      {"cpufreq zero is taken as it is", {{kMaxFreq, "0"}}, {}, 0.0},
      {"scaling when max unreadable", {{kMaxFreq, "abc"}, {kScalingFreq, "2500000"}}, {}, 2.5},
      {"lscpu MHz", {}, "CPU max MHz:         3500.0000\n", 3.5},
      {"lscpu zero moves on", {{kCpuinfo, "cpu MHz : 1200.5\n"}}, "CPU max MHz: 0\n", 1.2005},
      {"lscpu garbage moves on", {{kCpuinfo, "cpu MHz : 1000\n"}}, "CPU max MHz: n/a\n", 1.0},
      {"cpuinfo largest MHz",
       {{kCpuinfo, "cpu MHz\t\t: 2096.018\ncpu MHz : bad\ncpu MHz : 2400\ncpu MHz : 100\n"}},
       {},
       2.4},
      {"no source", {{kCpuinfo, "model name : X\n"}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostProbe probe;
    // The whole map is assigned, so a case without kCpuinfo leaves cpuinfo unreadable.
    probe.files = c.files;
    if (c.lscpu) probe.pipes["CPU max MHz"] = *c.lscpu;
    const auto ghz = vexo::get_cpu_max_ghz(probe);
    // ASSERT ends the case before *ghz is dereferenced when presence differs. EXPECT_DOUBLE_EQ
    // allows for rounding in the MHz division, e.g. 1200.5 → 1.2005.
    ASSERT_EQ(ghz.has_value(), c.expected.has_value());
    if (ghz) {
      EXPECT_DOUBLE_EQ(*ghz, *c.expected);
    }
  }
}

std::string topology(int cpu, const char* file) {
  return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + file;
}

// The sysfs count is the number of distinct (package, core) pairs over the first n CPUs. Here cpus
// 0–2 give (0,0), (0,1), (0,0) → 2, and n=1 gives 1. Zero CPUs or a probe with no topology files
// gives nullopt rather than 0.
TEST(HostInfoTest, PhysicalCores) {
  FakeHostProbe probe;
  // Four processors, two cores with two threads each; cpu 3's core id is
  // unreadable and is skipped.
  const int pkg[] = {0, 0, 0, 0}, core[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    probe.files[topology(i, "physical_package_id")] = std::to_string(pkg[i]) + "\n";
    if (i != 3) probe.files[topology(i, "core_id")] = std::to_string(core[i]);
  }
  EXPECT_EQ(vexo::get_physical_cores_sysfs(4, probe), 2);
  EXPECT_EQ(vexo::get_physical_cores_sysfs(1, probe), 1);
  EXPECT_EQ(vexo::get_physical_cores_sysfs(0, probe), std::nullopt);
  EXPECT_EQ(vexo::get_physical_cores_sysfs(4, FakeHostProbe()), std::nullopt);

  // cpuinfo is split into blank-line-separated blocks, each needing both "physical id" and "core
  // id" to parse. Distinct pairs are counted, so (0,0), (0,0), (1,0) → 2, even though the final
  // block has no trailing blank line. No valid block yields nullopt.
  struct Case {
    const char* name;
    std::optional<std::string> cpuinfo;
    std::optional<int32_t> expected;
  } cases[] = {
      {"duplicates once, last block without blank line",
       "processor:0\nphysical id : 0\ncore id : 0\n\nprocessor:1\nphysical id : 0\ncore id : 0\n\n"
       "processor:2\nphysical id : 1\ncore id : 0",
       2},
      {"block missing a value is dropped", "physical id : 0\n\ncore id : 3\n\nphysical id: 0\ncore id: 1\n", 1},
      {"unreadable values ignored", "physical id : x\ncore id : 0\n", std::nullopt},
      {"keys must match exactly", "physical idx : 0\ncore id : 0\n", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostProbe p;
    if (c.cpuinfo) p.files[kCpuinfo] = *c.cpuinfo;
    EXPECT_EQ(vexo::get_physical_cores_cpuinfo(p), c.expected);
  }
}

// The description is the name, two spaces, then "(max X.XX GHz, N cores, M threads)". The threads
// part is dropped when online_processors is 0, and a missing clock or core count prints
// "(unknown)". Cores here come from cpuinfo, since no topology files exist, and the clock file is
// planted only for the first case.
TEST(HostInfoTest, CpuDescriptionFormat) {
  struct Case {
    const char* name;
    std::string cpuinfo;
    long processors;
    std::string expected;
  } cases[] = {
      {"all parts",
       "model name : Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz\n"
       "physical id : 0\ncore id : 0\n\nphysical id : 0\ncore id : 1\n",
       40, "Intel(R) Xeon(R) Gold 6230 CPU  (max 3.90 GHz, 2 cores, 40 threads)"},
      {"no clock, no cores, no threads", "model name : X\n", 0, "X  (max (unknown) GHz, (unknown) cores)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHostProbe probe;
    probe.files[kCpuinfo] = c.cpuinfo;
    if (c.processors > 0) probe.files[kMaxFreq] = "3900000";
    probe.processors = c.processors;
    EXPECT_EQ(vexo::get_cpu_info(probe), c.expected);
  }
}

// RAM is "(unknown)" when absent or zero; otherwise bytes / 2^30 with three decimals, so
// 16677019648 → 15.532. The default nvml_names holds one nonexistent path, so the GPU text falls
// back to "(none)".
TEST(HostInfoTest, MemoryHostnameAndGpuFallbacks) {
  FakeHostProbe probe;
  EXPECT_EQ(vexo::get_total_ram(probe), "(unknown)");
  probe.ram = 0;
  EXPECT_EQ(vexo::get_total_ram(probe), "(unknown)");
  probe.ram = uint64_t{16677019648};
  EXPECT_EQ(vexo::get_total_ram(probe), "15.532 GiB");
  EXPECT_EQ(vexo::get_hostname(probe), "(unknown)");
  probe.host = "node7";
  EXPECT_EQ(vexo::get_hostname(probe), "node7");
  EXPECT_EQ(vexo::get_gpu_info(probe), "(none)");
}

// Library names are tried in order, skipping ones that fail to load. Device names are counted and
// listed in ascending order, so B, A, B → "NVIDIA A x1, NVIDIA B x2". The cases require one
// shutdown after a successful init and none when init fails or nvmlDeviceGetName is absent.
TEST(HostInfoTest, GpuNamesFromTheManagementLibrary) {
  struct Case {
    const char* name;
    std::vector<std::string> libraries;
    std::string expected;
    int shutdowns;
  } cases[] = {
      {"names counted in ascending order", {"/nonexistent/libnvidia-ml.so.1", FAKE_NVML_OK}, "NVIDIA A x1, NVIDIA B x2", 1},
      {"failed init: no shutdown", {FAKE_NVML_INIT_FAILS}, "(none)", 0},
      {"missing entry", {FAKE_NVML_NO_NAME}, "(none)", 0},
      {"no library", {"/nonexistent/libnvidia-ml.so.1", "/nonexistent/libnvidia-ml.so"}, "(none)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held open so that the fake's counter survives the probe's dlclose.
    void* held = dlopen(c.libraries.back().c_str(), RTLD_NOW | RTLD_LOCAL);
    FakeHostProbe probe;
    probe.nvml_names = c.libraries;
    EXPECT_EQ(vexo::get_gpu_info(probe), c.expected);
    // For "no library" dlopen fails, held is null and the shutdown count is not checked.
    if (held != nullptr) {
      // dlopen of the same path shares one loaded copy, so this counter reflects the probe's own
      // shutdown calls.
      auto shutdowns = reinterpret_cast<int (*)()>(dlsym(held, "fake_nvml_shutdowns"));
      EXPECT_EQ(shutdowns(), c.shutdowns);
      dlclose(held);
    }
  }
}

// Under a decimal-comma locale the numbers must still use '.'. The clock comes from cpuinfo's
// 2096.018 MHz → "2.10", and 3<<29 bytes → "1.500 GiB". The texts are produced while comma is in
// scope; the case is skipped when no such locale exists.
TEST(HostInfoTest, NumberTextsIgnoreTheLocale) {
  FakeHostProbe probe;
  probe.files[kCpuinfo] = "model name : X\ncpu MHz : 2096.018\n";
  probe.processors = 2;
  probe.ram = uint64_t{3} << 29;
  std::string cpu, ram;
  {
    vexo::test::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale available";
    cpu = vexo::get_cpu_info(probe);
    ram = vexo::get_total_ram(probe);
  }
  EXPECT_EQ(cpu, "X  (max 2.10 GHz, (unknown) cores, 2 threads)");
  EXPECT_EQ(ram, "1.500 GiB");
}

// Keys must match exactly: null, empty, trailing space, wrong case and a prefix all give "Invalid
// string parameter". Valid keys return the same text the vexo:: getters give on this machine.
TEST(HostInfoTest, ConstStrKeys) {
  struct Case {
    const char* key;
    std::string expected;
  } cases[] = {
      {nullptr, "Invalid string parameter"},   {"", "Invalid string parameter"},
      {"cpu_name ", "Invalid string parameter"}, {"CPU_NAME", "Invalid string parameter"},
      {"versio", "Invalid string parameter"},  {"version", "2026.04.06"},
      {"cpu_name", vexo::get_cpu_name()},      {"total_ram", vexo::get_total_ram()},
      {"hostname", vexo::get_hostname()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : "(null)");
    EXPECT_EQ(std::string(vexo_const_str(c.key)), c.expected);
  }
  // compilation_date has a three-letter month, a space-padded day and a four-digit year.
  EXPECT_THAT(vexo_const_str("compilation_date"), MatchesRegex("[A-Z][a-z][a-z] [ 123][0-9] [0-9][0-9][0-9][0-9]"));
  EXPECT_THAT(vexo_const_str("cpu_threads"), MatchesRegex("[1-9][0-9]*"));
}

TEST(HostInfoTest, ConstStrBufferIsPerThread) {
  // This pointer is read only after another thread has called vexo_const_str, so its text survives
  // only if each thread writes its own buffer.
  const char* mine = vexo_const_str("version");
  std::string other_text;
  std::thread t([&] { other_text = vexo_const_str("hostname"); });
  t.join();
  EXPECT_STREQ(mine, "2026.04.06");
  EXPECT_EQ(other_text, vexo::get_hostname());
}

// The shapes of the real machine's texts (values differ between hosts).
TEST(HostInfoTest, ThisMachine) {
  // Clock and cores may each be "(unknown)" and the threads part is optional, since these vary
  // between hosts.
  EXPECT_THAT(vexo::get_cpu_info(),
              MatchesRegex(".*  \\(max ([0-9]+\\.[0-9][0-9]|\\(unknown\\)) GHz, ([0-9]+|\\(unknown\\)) cores"
                           "(, [0-9]+ threads)?\\)"));
  EXPECT_THAT(vexo::get_total_ram(), MatchesRegex("[0-9]+\\.[0-9][0-9][0-9] GiB"));
  EXPECT_FALSE(vexo::get_os_name().empty());
  // No NVIDIA management library on the build machines.
  FakeHostProbe none;
  // Names that cannot load make "(none)" hold whatever GPUs the machine has.
  none.nvml_names = {"libnvidia-ml-absent.so.1", "libnvidia-ml-absent.so"};
  EXPECT_EQ(vexo::get_gpu_info(none), "(none)");
}

}  // namespace
