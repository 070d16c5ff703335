// The by-name binding on the shared core: it finds the core already loaded
// (by its SONAME), shares its handle slot with an RTLD_LOCAL plug-in built
// with hidden visibility, falls back to "lib/" below the working directory,
// and ends the process with its exact messages (checked in death tests,
// which run in fresh children whose slots are still empty).
#include "vexo/core_binding.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugins/scenario.hpp"
#include "vexo/key_value.hpp"

namespace vexo::detail {
// A function the core does not export.
struct VEXO_SHARED_SLOT MissingBinding {
  using Fn = void (*)();
  static constexpr const char kName[] = "vexo_no_such_function";
};
}  // namespace vexo::detail

namespace {

using Options = vexo::test::ScenarioOptions;

void* open_local(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(h, nullptr) << dlerror();
  return h;
}

TEST(CoreBindingTest, FindsTheLoadedCore) {
  // Concurrent first callers wait for one binding and all get the texts.
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&texts, i] { texts[i] = vexo::vexo_const_str(i % 2 ? "version" : "cpu_threads"); });
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(texts[i], i % 2 ? std::string("2026.04.06") : std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_STREQ(vexo::vexo_const_str("version"), "2026.04.06");
  EXPECT_STREQ(vexo::vexo_const_str("no such key"), "Invalid string parameter");
  void* loaded = dlopen(VEXO_TEST_CORE_COPY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(vexo::detail::vexo_so_handle(), loaded);
  dlclose(loaded);
}

using SlotFn = void** (*)();

SlotFn slot_of(void* plugin) { return reinterpret_cast<SlotFn>(dlsym(plugin, "fake_so_handle_slot")); }

// Every deliverable uses the core's slot, whatever its own -fvisibility.
TEST(CoreBindingTest, SlotSharedWithLocalPlugins) {
  void* core = dlopen(VEXO_TEST_CORE_COPY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(core, nullptr);
  void* core_slot = dlsym(core, "_ZN4vexo6detail14CoreHandleSlot1hE");
  ASSERT_NE(core_slot, nullptr) << "the core carries the slot";
  void* easy = open_local(FAKE_EASY);
  void* fixed = open_local(FAKE_FIXED_WIDTH_BINDING);
  ASSERT_TRUE(easy != nullptr && fixed != nullptr);
  EXPECT_EQ(static_cast<void*>(slot_of(easy)()), core_slot);
  EXPECT_EQ(static_cast<void*>(slot_of(fixed)()), core_slot);
  const char* fn_slot = "_ZN4vexo6detail17BoundCoreFunctionINS0_15ConstStrBindingEE2fnE";
  ASSERT_NE(dlsym(core, fn_slot), nullptr);
  EXPECT_EQ(dlsym(easy, fn_slot), dlsym(core, fn_slot));
  // The easy plug-in's information fills the slot with the loaded core; the
  // fixed-width deliverable would name another core file, but it finds the
  // slot filled and reaches this core too.
  using GetInfo = vexo::KeyValue* (*)(void*);
  using FreeInfo = void (*)(vexo::KeyValue*);
  auto get_info = reinterpret_cast<GetInfo>(dlsym(easy, "vexo_easy_solver_get_info"));
  auto free_info = reinterpret_cast<FreeInfo>(dlsym(easy, "vexo_easy_solver_free_info"));
  vexo::KeyValue* info = get_info(nullptr);
  EXPECT_STREQ(info[1].value, "2026.04.06");
  free_info(info);
  EXPECT_EQ(*slot_of(fixed)(), core);
  auto version = reinterpret_cast<const char* (*)()>(dlsym(fixed, "fake_bound_version"));
  EXPECT_STREQ(version(), "2026.04.06");
  dlclose(core);
}

TEST(CoreBindingDeathTest, MissingCoreFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        void* fixed = dlopen(FAKE_FIXED_WIDTH_BINDING, RTLD_NOW | RTLD_LOCAL);
        reinterpret_cast<const char* (*)()>(dlsym(fixed, "fake_bound_version"))();
      },
      testing::KilledBySignal(SIGABRT),
      testing::StrEq("Vexora: failed to load libvexo_c32e64.so: lib/libvexo_c32e64.so: cannot open shared object "
                     "file: No such file or directory\n"));
}

TEST(CoreBindingDeathTest, MissingSymbol) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vexo::detail::BoundCoreFunction<vexo::detail::MissingBinding>::get()(), testing::KilledBySignal(SIGABRT),
              testing::StrEq("Vexora: symbol not found: vexo_no_such_function\n"));
}

// "lib/" + the file name below the working directory is the second try.
TEST(Scenario, DISABLED_LibFallback) {
  std::filesystem::create_directory("lib");
  vexo::test::copy_into(VEXO_TEST_CORE_COPY, "lib", "libvexo_c32e64.so");
  void* fixed = open_local(FAKE_FIXED_WIDTH_BINDING);
  ASSERT_NE(fixed, nullptr);
  auto version = reinterpret_cast<const char* (*)()>(dlsym(fixed, "fake_bound_version"));
  EXPECT_STREQ(version(), "2026.04.06");
  void* second = dlopen("lib/libvexo_c32e64.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*slot_of(fixed)(), second);
}

TEST(CoreBindingTest, LibFallback) { VEXO_EXPECT_SCENARIO("LibFallback"); }

}  // namespace
