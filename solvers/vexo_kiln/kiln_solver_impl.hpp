// KilnSolverImpl, the record of one created GPU solver: the caller's owner
// pointer, the devices in use, the flat model built from the caller's
// tables (which must outlive the solver), its corner energies and the
// flips of the latest search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "vexo/delta_model.hpp"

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
        zero_energy_(model_->energy_all_zero_), ones_energy_(model_->energy_all_one_) {}

  KilnSolverImpl(const KilnSolverImpl&) = delete;
  KilnSolverImpl& operator=(const KilnSolverImpl&) = delete;

  const void* owner() const { return owner_; }
  uint32_t devices() const { return devices_; }
  const Model& model() const { return *model_; }
  uint32_t var_count() const { return model_->var_count_; }
  const E& zero_energy() const { return zero_energy_; }
  const E& ones_energy() const { return ones_energy_; }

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
};

}  // namespace vexo::kiln
