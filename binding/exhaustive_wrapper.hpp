// ExhaustiveWrapper binds one model to one solver object of the exhaustive
// plug-in (its cppint build, which reads the core's unbounded integers in
// place). It keeps its own model copy and the flat tables the plug-in
// points into, passes the caller's parameters unchanged, asks for a GPU
// when the plug-in has one, and times each search from before the
// out-record is allocated.
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "binding/plugin_model_tables.hpp"
#include "core/model_impl.hpp"
#include "vexo/key_value.hpp"

class EasySolverResult;

class VEXO_BINDING_API ExhaustiveWrapper {
 public:
  // Copies the model and builds its tables, then loads the plug-in,
  // registers the do-nothing callback once per process and creates the
  // plug-in's solver (owner null, GPU request -1).
  explicit ExhaustiveWrapper(const ModelImpl& model);
  // The plug-in's solver goes first: it points into the tables below.
  ~ExhaustiveWrapper();
  ExhaustiveWrapper(const ExhaustiveWrapper&) = delete;
  ExhaustiveWrapper& operator=(const ExhaustiveWrapper&) = delete;

  // params may be null; it ends with a null key. One search at a time.
  EasySolverResult* search(const vexo::KeyValue* params);

  const ModelImpl& model() const { return model_; }

 private:
  ModelImpl model_;
  vexo::PluginModelTables tables_;
  void* solver_ = nullptr;
};

namespace vexo {
// The GPU request the wrapper passes to the plug-in's create entry.
inline constexpr int32_t kExhaustiveGpuRequest = -1;
// The callback registered with the exhaustive plug-in. The wrapper's solvers
// have no owner, so the plug-in never calls it.
void exhaustive_default_callback(void* owner, const void* energy, const uint64_t* words, double tts);
}  // namespace vexo
