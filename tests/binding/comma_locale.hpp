// Switches the C locale to one with a decimal comma for the life of a scope,
// compiling de_DE into a private directory (LOCPATH) when no such locale is
// installed. ok() is false when neither works; callers then skip.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexo::test {

class CommaLocale {
 public:
  CommaLocale() : old_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (try_locale(name)) return;
    static const std::string dir = compile_private_locale();
    if (!dir.empty()) {
      setenv("LOCPATH", dir.c_str(), 1);
      try_locale("de_DE.UTF-8");
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  bool try_locale(const char* name) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',';
    if (!ok_) std::setlocale(LC_ALL, old_.c_str());
    return ok_;
  }
  static std::string compile_private_locale() {
    char tmpl[] = "/tmp/vexo_locale_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return {};
    const std::string dir = tmpl;
    static std::string made;
    made = dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return dir;
  }

  std::string old_;
  bool ok_ = false;
};

}  // namespace vexo::test
