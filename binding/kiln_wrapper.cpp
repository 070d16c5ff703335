// The Kiln wrapper. The progress entries are registered once per mode and
// process (std::call_once); both forward to KilnWrapper::progress. The
// wrapper asks for the device count at every creation and refuses a GPU
// request the plug-in cannot serve before calling its create entry, which
// would otherwise end the process.
#include "binding/kiln_wrapper.hpp"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/plugin_params.hpp"
#include "binding/result_filler.hpp"
#include "core/sol_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/kiln_sol_abi.hpp"
#include "vexo/solution_words.hpp"

namespace {

// Two separate entries give each mode its own registered function; both reach the wrapper through
// the owner pointer the plug-in hands back.
double kiln_gpu_progress_entry(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  return KilnWrapper::progress(owner, energy, words, event, time);
}
double kiln_cpu_progress_entry(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  return KilnWrapper::progress(owner, energy, words, event, time);
}

// Registration is process-wide, not per wrapper; a mode whose register entry is missing is skipped
// without consuming its flag, so its solvers never report progress.
void register_progress(const vexo::KilnDispatch& t, bool gpu) {
  static std::once_flag gpu_cb_registered;
  static std::once_flag cpu_cb_registered;
  if (gpu) {
    if (t.register_callback != nullptr) std::call_once(gpu_cb_registered, [&] { t.register_callback(&kiln_gpu_progress_entry); });
  } else if (t.cpu_register_callback != nullptr) {
    std::call_once(cpu_cb_registered, [&] { t.cpu_register_callback(&kiln_cpu_progress_entry); });
  }
}

}  // namespace

// Only create, destroy, search and the three list entries count; init, hint and the info entries
// may be absent in GPU mode.
bool KilnWrapper::has_gpu_set(const vexo::KilnDispatch& t) {
  return t.solver_create != nullptr && t.solver_destroy != nullptr && t.solver_search != nullptr &&
         t.sol_list_count != nullptr && t.sol_list_get != nullptr && t.sol_list_destroy != nullptr;
}

// tables_ is built from model_, the copy, not from the argument, which relies on model_ being
// declared first.
KilnWrapper::KilnWrapper(const ModelImpl& model, int32_t gpu) : model_(model), tables_(model_) {
  const vexo::KilnDispatch& t = vexo::kiln_library();
  const int32_t devices = t.gpu_device_count();
  const bool usable = devices > 0 && has_gpu_set(t);
  // With 2 devices and the full set, g = 3 throws at the count check, g = -1 gives GPU mode on all
  // devices and g = 0 gives CPU; with no usable GPU, g = -1 falls back to CPU without an error.
  if (!usable && gpu > 0) throw std::runtime_error("KilnSolver: GPU mode requested but no GPU available");
  if (gpu > devices) {
    throw std::runtime_error("KilnSolver: Requested device count " + std::to_string(gpu) +
                             " exceeds available device count " + std::to_string(devices) + ".");
  }
  gpu_mode_ = usable && gpu != 0;
  register_progress(t, gpu_mode_);
  if (gpu_mode_) {
    // A negative request is passed as 0, which the plug-in reads as all devices.
    solver_ = t.solver_create(this, tables_.var_count(), tables_.degrees(), tables_.constant(), tables_.term_counts(),
                              tables_.literals(), tables_.coefficients(), static_cast<uint32_t>(gpu > 0 ? gpu : 0));
  } else {
    solver_ = t.cpu_solver_create(this, tables_.var_count(), tables_.degrees(), tables_.constant(),
                                  tables_.term_counts(), tables_.literals(), tables_.coefficients());
  }
}

// Runs in the body so the solver is destroyed before tables_ and model_, which it points into; a
// null solver is skipped.
KilnWrapper::~KilnWrapper() {
  if (solver_ == nullptr) return;
  const vexo::KilnDispatch& t = vexo::kiln_library();
  auto destroy = gpu_mode_ ? t.solver_destroy : t.cpu_solver_destroy;
  if (destroy != nullptr) destroy(solver_);
}

void KilnWrapper::set_callback(KilnSolutionCallback callback, void* context) {
  callback_ = callback;
  context_ = context;
}

EasySolverResult* KilnWrapper::search(const vexo::KeyValue* params) {
  const vexo::KilnDispatch& t = vexo::kiln_library();
  const uint32_t n = static_cast<uint32_t>(model_.var_count());
  const vexo::PluginParams plugin(params);
  KilnSolABI out(vexo::solution_word_count(n));
  const auto t0 = std::chrono::steady_clock::now();
  void* list = (gpu_mode_ ? t.solver_search : t.cpu_solver_search)(solver_, &out, n, plugin.data());
  // Only the search call is timed; nanoseconds divided by 1e9 give seconds, e.g. 1500000000 ns
  // becomes 1.5.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
  const double run_time = static_cast<double>(ns.count()) / 1e9;
  // The list and info entries come from the same mode as the search, along with the label GPU or
  // CPU.
  if (gpu_mode_) {
    return vexo::fill_kiln_result(out, n, {list, t.sol_list_count, t.sol_list_destroy}, t.sol_list_get, run_time,
                                  "GPU", {solver_, t.solver_get_info, t.solver_free_info});
  }
  return vexo::fill_kiln_result(out, n, {list, t.cpu_sol_list_count, t.cpu_sol_list_destroy}, t.cpu_sol_list_get,
                                run_time, "CPU", {solver_, t.cpu_solver_get_info, t.cpu_solver_free_info});
}

void KilnWrapper::hint(const uint64_t* words) {
  const vexo::KilnDispatch& t = vexo::kiln_library();
  auto entry = gpu_mode_ ? t.hint_solution : t.cpu_hint_solution;
  if (entry != nullptr) entry(solver_, words);
}

double KilnWrapper::progress(void* owner, const void* energy, const uint64_t* words, int32_t event, double time) {
  // owner is the this pointer given to the create entry, so the report lands on the wrapper that
  // created the solver.
  const auto* w = static_cast<const KilnWrapper*>(owner);
  if (w == nullptr || w->callback_ == nullptr) return -1.0;
  const uint32_t n = static_cast<uint32_t>(w->model_.var_count());
  // Without words the solution is all zeros; otherwise exactly the model's word count is copied
  // from the plug-in's buffer.
  std::vector<uint64_t> bits(vexo::solution_word_count(n), 0);
  if (words != nullptr) bits.assign(words, words + bits.size());
  // energy is read as an abi_bigint and must not be null; the solution is heap-allocated with its
  // own model copy and is not freed here.
  auto* sol = new SolImpl(ModelImpl(w->model_), std::move(bits),
                          vexo::to_energy(*static_cast<const vexo::abi_bigint*>(energy)), time);
  return w->callback_(w->context_, sol, event);
}
