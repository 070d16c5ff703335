// KilnSolverImpl, the record of one created GPU solver: the caller's owner
// pointer, the devices in use, the flat model built from the caller's
// tables (which must outlive the solver), the tables themselves (the CPU
// search of a GPU search builds its own model from them), one device copy
// of the model per device, its corner energies and the flips of the latest
// search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo::kiln {

template <class C, class E>
class KilnSolverImpl {
 public:
  using Model = DeltaModel<C, E>;

  KilnSolverImpl(const void* owner, uint32_t devices, uint32_t var_count, uint32_t degree_count, const E* constant,
                 const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs)
      : owner_(owner), devices_(devices),
        model_(std::make_unique<Model>(var_count, degree_count, constant, term_counts, literals, coeffs,
                                       "KilnSolver")),
        zero_energy_(model_->energy_all_zero_), ones_energy_(model_->energy_all_one_), degree_count_(degree_count),
        constant_(constant), term_counts_(term_counts), literals_(literals), coeffs_(coeffs) {}

  KilnSolverImpl(const KilnSolverImpl&) = delete;
  KilnSolverImpl& operator=(const KilnSolverImpl&) = delete;

  const void* owner() const { return owner_; }
  uint32_t devices() const { return devices_; }
  const Model& model() const { return *model_; }
  uint32_t var_count() const { return model_->var_count_; }
  const E& zero_energy() const { return zero_energy_; }
  const E& ones_energy() const { return ones_energy_; }

  uint32_t degree_count() const { return degree_count_; }
  const E* constant() const { return constant_; }
  const uint32_t* term_counts() const { return term_counts_; }
  const uint32_t* const* literals() const { return literals_; }
  const C* const* coeffs() const { return coeffs_; }

  // The runtime's index of each device in use (the plug-in's devices 0,
  // 1, ... skip those without an image for the build), set by create.
  std::vector<int> device_ordinals;

  // Device copy i of the model lives on device_ordinals[i]; filled and
  // released by the plug-in's create and destroy, one thread per device.
  std::vector<DeviceDeltaModel<C, E>> device_models;

  // Host threads add their device's flips during a search; read after it.
  uint64_t flip_count() const { return flip_count_.load(std::memory_order_relaxed); }
  void reset_flip_count() { flip_count_.store(0, std::memory_order_relaxed); }
  void add_flips(uint64_t flips) { flip_count_.fetch_add(flips, std::memory_order_relaxed); }

 private:
  const void* const owner_;
  const uint32_t devices_;
  std::unique_ptr<Model> model_;
  const E zero_energy_;
  const E ones_energy_;
  std::atomic<uint64_t> flip_count_{0};
  const uint32_t degree_count_;
  const E* const constant_;
  const uint32_t* const term_counts_;
  const uint32_t* const* const literals_;
  const C* const* const coeffs_;
};

}  // namespace vexo::kiln
