// The exhaustive plug-in builds (the six fixed-width ones and cppint)
// through their own vexo_excuda_ entries, on this machine's real runtime:
// with no usable device every entry answers "none" and prints nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vexo/energy.hpp"

namespace {

const char* const kVariants[] = {"c16e32", "c32e32", "c32e64", "c64e64", "c64e128", "c128e128", "cppint"};

class PluginHandle {
 public:
  explicit PluginHandle(const std::string& variant) {
    const std::string path = std::string(VEXO_PLUGIN_DIR) + "/libfullscan_" + variant + ".so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~PluginHandle() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  PluginHandle(const PluginHandle&) = delete;
  PluginHandle& operator=(const PluginHandle&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  template <class Fn>
  Fn get(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

 private:
  void* handle_ = nullptr;
};

TEST(ExcudaPlugin, NoDeviceAnswersQuietly) {
  for (const char* variant : kVariants) {
    SCOPED_TRACE(variant);
    PluginHandle plugin(variant);
    ASSERT_TRUE(plugin.loaded()) << dlerror();
    auto available = plugin.get<int (*)()>("vexo_excuda_available");
    auto parallel_param = plugin.get<unsigned (*)(unsigned, unsigned)>("vexo_excuda_parallel_param");
    // The energy and coefficient types differ by build; with no terms only
    // the constant is read, and a zeroed 16-byte cell serves every width
    // (the cppint build reads a vexo::energy_t).
    using Create = void* (*)(unsigned, unsigned, const void*, const uint32_t*, const void* const*,
                             const void* const*, const uint32_t*, unsigned);
    auto ctx_create = plugin.get<Create>("vexo_excuda_ctx_create");
    auto ctx_destroy = plugin.get<void (*)(void*)>("vexo_excuda_ctx_destroy");
    ASSERT_NE(available, nullptr);
    ASSERT_NE(parallel_param, nullptr);
    ASSERT_NE(ctx_create, nullptr);
    ASSERT_NE(ctx_destroy, nullptr);
    alignas(16) const unsigned char cell[16] = {};
    const vexo::energy_t zero = 0;
    const void* constant = std::string(variant) == "cppint" ? static_cast<const void*>(&zero) : cell;
    testing::internal::CaptureStdout();
    EXPECT_EQ(available(), 0);
    EXPECT_EQ(parallel_param(24, 3), 8u);
    EXPECT_EQ(ctx_create(0, 0, constant, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    ctx_destroy(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

}  // namespace
