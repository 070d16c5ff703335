// Helpers of the Kiln tests: a search context over a model's all-zero
// tracker, the Kiln build type list, and one-line model builders.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "solvers/vexo_kiln/kiln_search_context.hpp"
#include "vexo/search_clock.hpp"

namespace vexo::kiln::testing {

using namespace vexo::testing_support;

// The six Kiln builds.
using KilnVariants = ::testing::Types<C16E32, C32E32, C32E64, C64E64, C64E128, C128E128>;

// The Kiln build of variant V, opened from the plug-in directory for the
// life of the object; entry() looks one of its symbols up.
template <class V>
class KilnBuild {
 public:
  KilnBuild() : handle_(dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~KilnBuild() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  KilnBuild(const KilnBuild&) = delete;
  KilnBuild& operator=(const KilnBuild&) = delete;

  static std::string path() {
    return std::string(VEXO_PLUGIN_DIR) + "/libkiln_" + VariantNames::GetName<V>(0) + ".so";
  }
  bool is_open() const { return handle_ != nullptr; }

  template <class Fn>
  Fn entry(const char* name) const {
    void* p = dlsym(handle_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }

 private:
  void* handle_;
};

// A context whose tracker holds the model's all-zero assignment.
template <class C, class E>
std::unique_ptr<KilnSearchContext<E>> make_context(const DeltaModel<C, E>& model, double time_limit = 0.0) {
  auto c = std::make_unique<KilnSearchContext<E>>();
  c->time_limit = time_limit;
  c->base_time = 0;
  c->start = vexo::time().second;
  c->tracker = std::make_shared<BestSolTracker<E>>(model.var_count_, model.energy_all_zero_,
                                                   std::vector<uint64_t>{}, c->start);
  return c;
}

// n variables with linear coefficients `coeffs[v]` and nothing else.
inline RawModel linear_model(const std::vector<int>& coeffs) {
  RawModel m;
  m.n = static_cast<uint32_t>(coeffs.size());
  m.tables.resize(1);
  for (uint32_t v = 0; v < m.n; ++v) m.tables[0].push_back({{v}, coeffs[v]});
  return m;
}

// Max-cut of the complete graph K_n: -(n-1) x_i per vertex, +2 x_i x_j per
// pair; the optimum is -floor(n^2/4).
inline RawModel complete_maxcut(uint32_t n) {
  RawModel m;
  m.n = n;
  m.tables.resize(2);
  for (uint32_t i = 0; i < n; ++i) m.tables[0].push_back({{i}, -static_cast<int>(n - 1)});
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) m.tables[1].push_back({{i, j}, 2});
  return m;
}

}  // namespace vexo::kiln::testing
