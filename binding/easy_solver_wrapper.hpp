// EasySolverWrapper binds one model to one solver object of the easy-solver
// plug-in (always its cppint build, which reads the core's unbounded
// integers in place). It keeps its own model copy and the flat tables the
// plug-in points into, adds the default "time_limit" of "10.0" to the
// caller's parameters, times the plug-in's search and fills a result.
#pragma once

#include <string>

#include "binding/binding_api.hpp"
#include "binding/plugin_model_tables.hpp"
#include "binding/plugin_params.hpp"
#include "core/model_impl.hpp"
#include "vexo/key_value.hpp"

class EasySolverResult;

class VEXO_BINDING_API EasySolverWrapper {
 public:
  // Copies the model, loads the plug-in, registers the do-nothing callback
  // once per variant and creates the plug-in's solver (owner null).
  explicit EasySolverWrapper(const ModelImpl& model);
  // The plug-in's solver goes first: it points into the tables below.
  ~EasySolverWrapper();
  EasySolverWrapper(const EasySolverWrapper&) = delete;
  EasySolverWrapper& operator=(const EasySolverWrapper&) = delete;

  // params may be null; it ends with a null key.
  EasySolverResult* search(const vexo::KeyValue* params);

  const ModelImpl& model() const { return model_; }
  const std::string& variant() const { return variant_; }

  // The plug-in's parameter array: the caller's pairs up to the null key,
  // then ("time_limit", "10.0") unless some key is exactly "time_limit",
  // then the terminator. The texts stay the caller's.
  static vexo::PluginParams plugin_params(const vexo::KeyValue* params);

 private:
  ModelImpl model_;
  std::string variant_;
  vexo::PluginModelTables tables_;
  void* solver_ = nullptr;
};

namespace vexo {
// The callback registered with the easy-solver plug-in: progress goes
// nowhere, so it ignores its arguments and returns -1.0.
double easy_default_callback(void* owner, const void* energy, const uint64_t* words, uint32_t flag, double tts);
}  // namespace vexo
