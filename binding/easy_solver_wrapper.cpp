// The easy solver wrapper. Registration of the default callback is recorded
// per variant in one process-wide set under its own mutex, so concurrent
// first wrappers register once. The out-record is allocated before the
// clock starts, so "run_time" covers the plug-in's search call alone.
#include "binding/easy_solver_wrapper.hpp"

#include <chrono>
#include <mutex>
#include <set>

#include "binding/es_dispatch.hpp"
#include "binding/result_filler.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/solution_words.hpp"

namespace vexo {

double easy_default_callback(void*, const void*, const uint64_t*, uint32_t, double) { return -1.0; }

namespace {

void register_default_callback(const std::string& variant, const ESDispatch& table) {
  static std::mutex mutex;
  static std::set<std::string> cb_registered;
  std::lock_guard<std::mutex> lock(mutex);
  if (cb_registered.count(variant) != 0) return;
  table.register_callback(&easy_default_callback);
  cb_registered.insert(variant);
}

}  // namespace

}  // namespace vexo

EasySolverWrapper::EasySolverWrapper(const ModelImpl& model) : model_(model), variant_("cppint"), tables_(model_) {
  const vexo::ESDispatch& t = vexo::load_easy_solver(variant_.c_str());
  vexo::register_default_callback(variant_, t);
  solver_ = t.create(nullptr, tables_.var_count(), tables_.degrees(), tables_.constant(), tables_.term_counts(),
                     tables_.literals(), tables_.coefficients());
}

EasySolverWrapper::~EasySolverWrapper() {
  if (solver_ == nullptr) return;
  // The table was loaded by the constructor, so this only reads the map.
  vexo::load_easy_solver(variant_.c_str()).destroy(solver_);
}

vexo::PluginParams EasySolverWrapper::plugin_params(const vexo::KeyValue* params) {
  return vexo::PluginParams(params, "time_limit", "10.0");
}

EasySolverResult* EasySolverWrapper::search(const vexo::KeyValue* params) {
  const vexo::ESDispatch& t = vexo::load_easy_solver(variant_.c_str());
  const uint32_t n = static_cast<uint32_t>(model_.var_count());
  const vexo::PluginParams plugin = plugin_params(params);
  EasySolverABI out(n);
  const auto t0 = std::chrono::steady_clock::now();
  void* list = t.search(solver_, &out, plugin.data());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
  const double run_time = static_cast<double>(ns.count()) / 1e9;
  return vexo::fill_five_cell_result<EasySolverABI>(out, {list, t.sol_list_count, t.sol_list_destroy},
                                                    t.sol_list_get, run_time, {solver_, t.get_info, t.free_info});
}
