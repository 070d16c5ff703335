// The exhaustive solver wrapper. The default callback is registered under a
// process-wide once flag, so concurrent first wrappers register it once; a
// failed registration leaves the flag unset for the next wrapper.
#include "binding/exhaustive_wrapper.hpp"

#include <chrono>
#include <mutex>

#include "binding/exhaustive_dispatch.hpp"
#include "binding/plugin_params.hpp"
#include "binding/result_filler.hpp"
#include "vexo/five_cell_record.hpp"

namespace vexo {

void exhaustive_default_callback(void*, const void*, const uint64_t*, double) {}

namespace {

void register_default_callback(const ExhaustiveDispatch& table) {
  static std::once_flag cb_registered;
  std::call_once(cb_registered, [&table] { table.register_callback(&exhaustive_default_callback); });
}

}  // namespace

}  // namespace vexo

ExhaustiveWrapper::ExhaustiveWrapper(const ModelImpl& model) : model_(model), tables_(model_) {
  const vexo::ExhaustiveDispatch& t = vexo::exhaustive_library();
  vexo::register_default_callback(t);
  solver_ = t.create(nullptr, tables_.var_count(), tables_.degrees(), tables_.constant(), tables_.term_counts(),
                     tables_.literals(), tables_.coefficients(), vexo::kExhaustiveGpuRequest);
}

ExhaustiveWrapper::~ExhaustiveWrapper() {
  if (solver_ == nullptr) return;
  // The constructor loaded the table, so this only reads it.
  vexo::exhaustive_library().destroy(solver_);
}

EasySolverResult* ExhaustiveWrapper::search(const vexo::KeyValue* params) {
  const vexo::ExhaustiveDispatch& t = vexo::exhaustive_library();
  const uint32_t n = static_cast<uint32_t>(model_.var_count());
  const vexo::PluginParams plugin(params);
  const auto t0 = std::chrono::steady_clock::now();
  ExhaustiveABI out(n);
  void* list = t.search(solver_, &out, plugin.data());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
  const double run_time = static_cast<double>(ns.count()) / 1e9;
  return vexo::fill_five_cell_result<ExhaustiveABI>(out, {list, t.sol_list_count, t.sol_list_destroy},
                                                    t.sol_list_get, run_time, {solver_, t.get_info, t.free_info});
}
