// KilnWrapper binds one model to one solver object of the Kiln plug-in, in
// GPU mode (its bulk search on the devices, with a CPU search beside it) or
// in CPU mode, fixed at creation by the GPU request g: g > 0 demands g
// devices, g < 0 takes all devices when a GPU is usable, g = 0 is CPU. A
// GPU is usable when the plug-in counts a device and exports the whole GPU
// entry set. The wrapper passes itself as the plug-in's owner, so progress
// reports reach the caller's callback as new solutions.
#pragma once

#include <cstdint>

#include "binding/binding_api.hpp"
#include "binding/kiln_dispatch.hpp"
#include "binding/plugin_model_tables.hpp"
#include "core/model_impl.hpp"
#include "vexo/c/solver.h"
#include "vexo/key_value.hpp"

class VEXO_BINDING_API KilnWrapper {
 public:
  // Copies the model, loads the plug-in, picks the mode, registers the
  // progress entry of that mode once per process and creates the solver.
  KilnWrapper(const ModelImpl& model, int32_t gpu);
  // The plug-in's solver goes first: it points into the tables below.
  ~KilnWrapper();
  KilnWrapper(const KilnWrapper&) = delete;
  KilnWrapper& operator=(const KilnWrapper&) = delete;

  // Takes effect for the reports of later searches; null for none.
  void set_callback(KilnSolutionCallback callback, void* context);
  // params may be null; it ends with a null key.
  EasySolverResult* search(const vexo::KeyValue* params);
  // W solution words; nothing happens when the plug-in has no hint entry.
  void hint(const uint64_t* words);

  bool gpu_mode() const { return gpu_mode_; }
  const ModelImpl& model() const { return model_; }

  // The progress report of the plug-in, as a new solution for the callback;
  // -1.0 (no timer) when there is no owner or no callback.
  static double progress(void* owner, const void* energy, const uint64_t* words, int32_t event, double time);

  // True when the plug-in exports every GPU entry a search needs.
  static bool has_gpu_set(const vexo::KilnDispatch& t);

 private:
  ModelImpl model_;
  vexo::PluginModelTables tables_;
  void* solver_ = nullptr;
  bool gpu_mode_ = false;
  KilnSolutionCallback callback_ = nullptr;
  void* context_ = nullptr;
};
