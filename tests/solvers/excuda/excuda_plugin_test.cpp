// The six exhaustive plug-in builds through their own vexo_excuda_ entries,
// on this machine's real runtime: with no usable device every entry answers
// "none" and prints nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kVariants[] = {"c16e32", "c32e32", "c32e64", "c64e64", "c64e128", "c128e128"};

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
    ASSERT_NE(available, nullptr);
    testing::internal::CaptureStdout();
    const int got = available();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(got, 0);
  }
}

}  // namespace
