// ExhaustiveSolverImpl, the object behind an exhaustive solver handle: the
// model over the caller's tables, the counts given as information and the
// branch counts of the last search. search() reads the parameters, runs one
// SearchAlgorithm in the chosen mode (best-energy list, all solutions, top-k
// or best only), writes the best solution into the caller's record and hands
// any list over as an ExhaustiveResultList. One search at a time per solver.
// A model without terms of degree 3 or more gets its QuadraticRows here,
// once, for the searches' signed-gain flip.
// A model of more than 16 variables may get a GPU context through the
// plug-in's context entries; its best-only searches then share their
// chunks with the context's devices. Traits says how energies are read
// from texts and handed out: the build's EnergyTraits<E>, or
// NarrowedEnergyTraits when the cppint build searches a narrowed copy of
// its model. The unbounded search runs on CPU threads only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "solvers/exhaustive_cpu_impl/exhaustive_params.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_result_list.hpp"
#include "solvers/exhaustive_cpu_impl/gpu_context_seam.hpp"
#include "solvers/exhaustive_cpu_impl/quadratic_rows.hpp"
#include "solvers/exhaustive_cpu_impl/search_algorithm.hpp"
#include "solvers/vexo_exhaustive/excuda_ctx.hpp"
#include "solvers/vexo_exhaustive/gpu_search_driver.hpp"
#include "vexo/delta_model.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/info_array.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/key_value.hpp"
#include "vexo/var_order.hpp"

namespace vexo::exhaustive {

template <class C, class E, class Traits = EnergyTraits<E>>
class ExhaustiveSolverImpl {
 public:
  using Model = DeltaModel<C, E>;
  using List = ExhaustiveResultList<E>;
  using Record = OutRecord<E, Traits>;
  using GpuCtx = exhaustive_cuda::ExcudaCtx<C, E>;

  // The plug-in's GPU context entries (vexo_excuda_available, _ctx_create
  // and _ctx_destroy); null entries mean no GPU.
  struct GpuEntries {
    int (*available)() = nullptr;
    GpuCtx* (*create)(unsigned, unsigned, const E*, const uint32_t*, const uint32_t* const*, const C* const*,
                      const uint32_t*, unsigned) = nullptr;
    void (*destroy)(GpuCtx*) = nullptr;
  };

  // The tables are borrowed until the solver is destroyed.
  ExhaustiveSolverImpl(void* owner, uint32_t var_count, uint32_t degree_count, const E* constant,
                       const uint32_t* term_counts, const uint32_t* const* literals, const C* const* coeffs,
                       int32_t gpu_request, GpuEntries gpu = {}, Traits traits = Traits())
      : user_(owner), dm_(var_count, degree_count, constant, term_counts, literals, coeffs, "ExhaustiveSolver"),
        rows_(rows_for(dm_)), var_count_(var_count), gpu_ctx_(nullptr, gpu.destroy), traits_(std::move(traits)) {
    for (uint32_t d = 0; d < degree_count; ++d) {
      term_count_ += term_counts[d];
      total_var_count_ += uint64_t{d + 1} * term_counts[d];
    }
    if (gpu.available == nullptr || gpu.create == nullptr || gpu.destroy == nullptr) return;
    gpu_ctx_.reset(gpu_context_for(var_count, gpu_request, [&]() -> GpuCtx* {
      if (gpu.available() == 0) return nullptr;
      return gpu.create(var_count, degree_count, constant, term_counts, literals, coeffs, nullptr, 0);
    }));
  }

  ExhaustiveSolverImpl(const ExhaustiveSolverImpl&) = delete;
  ExhaustiveSolverImpl& operator=(const ExhaustiveSolverImpl&) = delete;

  // Parameter errors are raised before anything is searched or written.
  List* search(Record* out, const KeyValue* params) {
    const ExhaustiveParams<E, Traits> p = ExhaustiveParams<E, Traits>::read(params, traits_);
    SearchAlgorithm<C, E> algo(dm_, user_, make_var_order(dm_));
    algo.handout_ = &SearchAlgorithm<C, E>::template hand_out<Traits>;
    algo.target_ = p.target;
    algo.has_target_ = p.has_target;
    algo.verbose_ = p.verbose;
    algo.enable_default_callback_ = p.enable_default_callback;
    if constexpr (IntTraits<E>::kBounded) {
      algo.quadratic_rows_ = rows_.get();
      if (gpu_ctx_) algo.gpu_driver_ = exhaustive_cuda::gpu_driver_for(*gpu_ctx_);
    }
    if (p.best_energy_sols) {
      algo.best_energy_sols_ = true;
      algo.search();
      algo.sort_list();
    } else if (p.all_sols) {
      algo.search_topk(0);
    } else if (p.has_topk) {
      algo.search_topk(p.topk);
    } else {
      algo.search();
    }
    write_solution<E, Traits>(*out, algo.best_energy_, algo.best_bits_, algo.best_tts_);
    cpu_branches_.store(algo.cpu_branches_.load());
    gpu_branches_.store(algo.gpu_branches_.load());
    if (algo.sols_.empty()) return nullptr;
    auto list = std::make_unique<List>();
    list->entry_words.reserve(algo.sols_.size());
    list->entry_energies.reserve(algo.sols_.size());
    for (auto& [energy, words] : algo.sols_) {
      list->entry_energies.push_back(energy);
      list->entry_words.push_back(std::move(words));
    }
    list->entry_tts = std::move(algo.sol_tts_);
    return list.release();
  }

  // The five pairs, malloc'd, ended by a null key.
  KeyValue* get_info() const { return make_info_array(info_pairs()); }

  std::vector<std::pair<std::string, std::string>> info_pairs() const {
    return {
        {"cpu_branches", std::to_string(cpu_branches_.load())},
        {"gpu_branches", std::to_string(gpu_branches_.load())},
        {"var_count", std::to_string(var_count_)},
        {"term_count", std::to_string(term_count_)},
        {"total_var_count", std::to_string(total_var_count_)},
    };
  }

  static void free_info(KeyValue* info) { free_info_array(info); }

  uint32_t cpu_branches() const { return cpu_branches_.load(); }
  uint32_t gpu_branches() const { return gpu_branches_.load(); }
  const GpuCtx* gpu_ctx() const { return gpu_ctx_.get(); }

 private:
  // Rows for the signed-gain flip; the unbounded search keeps the row walk.
  using Rows = std::conditional_t<IntTraits<E>::kBounded, std::unique_ptr<const QuadraticRows<C, E>>, std::nullptr_t>;
  static Rows rows_for(const Model& dm) {
    if constexpr (IntTraits<E>::kBounded)
      return QuadraticRows<C, E>::for_model(dm);
    else
      return nullptr;
  }

  void* user_;
  Model dm_;
  Rows rows_;
  uint32_t var_count_;
  uint64_t term_count_ = 0;
  uint64_t total_var_count_ = 0;
  std::unique_ptr<GpuCtx, void (*)(GpuCtx*)> gpu_ctx_;
  // The last search's chunk counts. Searches on one solver are meant to
  // run one at a time, but one that overlaps another must not make these a
  // data race: each count is stored and read whole.
  std::atomic<uint32_t> cpu_branches_{0};
  std::atomic<uint32_t> gpu_branches_{0};
  [[no_unique_address]] Traits traits_;
};

}  // namespace vexo::exhaustive
