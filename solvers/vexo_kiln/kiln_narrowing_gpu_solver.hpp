// The GPU solver of the cppint build. A model that one of the engines it
// is given holds (see NarrowingChoice) gets the GPU solver of that engine,
// with its device copies and its kernel; the energies are widened where they
// leave it (out-record and list here, callbacks through the relay owner). A
// model too wide for every engine has no kernel to run on: the GPU entries
// then run the unbounded CPU search with the GPU search's parameters, and
// the information pairs say so ("search_engine" "CPU"). The device layer
// (runtime, device singleton, kernels) comes as a type with static members
// (see kiln_device_layer.hpp), so tests can hand in emulated devices.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/gpu_search.hpp"
#include "solvers/vexo_kiln/kiln_gpu_entries.hpp"
#include "solvers/vexo_kiln/kiln_narrowing_cpu_solver.hpp"
#include "solvers/vexo_kiln/kiln_sol.hpp"
#include "solvers/vexo_kiln/kiln_widening_relay.hpp"
#include "solvers/vexo_kiln/narrowed_engine.hpp"
#include "solvers/vexo_kiln/narrowed_params.hpp"
#include "solvers/vexo_kiln/options.hpp"
#include "solvers/vexo_kiln/params.hpp"
#include "solvers/vexo_kiln/power_solver_impl.hpp"
#include "solvers/vexo_kiln/published_cpu_search.hpp"
#include "solvers/vexo_kiln/wide_kiln_records.hpp"
#include "vexo/energy.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowed_energy_traits.hpp"
#include "vexo/narrowing_choice.hpp"

namespace vexo::kiln {

// The information pair that names where the GPU entries' search runs:
// "GPU", or "CPU" for a model too wide for every kernel.
inline constexpr const char* kSearchEngineKey = "search_engine";

template <class Layer, class... Engines>
class KilnNarrowingGpuSolver {
 public:
  using Wide = PowerSolverImpl<energy_t, energy_t>;
  using List = WideSolList;
  using Out = WideOutRecord;

  // Ends the process when the devices asked for are not there, as the
  // fixed-width builds do; the tables must outlive the solver.
  static KilnNarrowingGpuSolver* create(const void* owner, uint32_t var_count, uint32_t degree_count,
                                        const energy_t* constant, const uint32_t* term_counts,
                                        const uint32_t* const* literals, const energy_t* const* coeffs,
                                        uint32_t devices) {
    return new KilnNarrowingGpuSolver(owner, var_count, degree_count, constant, term_counts, literals, coeffs,
                                      devices_to_use(Layer::runtime(), probe_init(), devices));
  }

  // Releases the device copies, one thread per device, then the solver.
  static void destroy(KilnNarrowingGpuSolver* solver) {
    if (solver == nullptr) return;
    const std::unique_ptr<KilnNarrowingGpuSolver> owned(solver);
    std::visit(
        [](auto& impl) {
          if constexpr (!is_wide<decltype(impl)>) destroy_gpu_solver(Layer::runtime(), impl.solver.release());
        },
        solver->impl_);
  }

  KilnNarrowingGpuSolver(const KilnNarrowingGpuSolver&) = delete;
  KilnNarrowingGpuSolver& operator=(const KilnNarrowingGpuSolver&) = delete;

  // The energy width the search runs in, or 0 for unbounded integers on
  // CPU threads.
  int search_bits() const { return choice_.path_bits(); }

  List* search(Out& out, uint32_t n, const KeyValue* params) {
    return std::visit(
        [&](auto& impl) -> List* {
          if constexpr (is_wide<decltype(impl)>) {
            return cpu_search_for_gpu(*impl, out, n, params);
          } else {
            using C = typename std::decay_t<decltype(impl)>::C;
            using E = typename std::decay_t<decltype(impl)>::E;
            detail::check_var_count(n, impl.solver->var_count());
            const NarrowedParams<E> narrowed(params, impl.traits);
            const Params wrapped(narrowed.get());
            KilnSol<E> best(n);
            const GpuSearchEnv env{Layer::runtime(), Layer::template kernel<C, E>(), Layer::template init<C, E>()};
            const std::unique_ptr<KilnSolList<E>> list = gpu_search(env, *impl.solver, best, wrapped);
            std::unique_ptr<List> wide = widened_list(list.get());
            write_out(widened(best.energy), best.tts, best.words, n, out);
            return wide.release();
          }
        },
        impl_);
  }

  KeyValue* get_info() const {
    auto pairs = std::visit(
        [&](const auto& impl) {
          if constexpr (is_wide<decltype(impl)>)
            return gpu_info_pairs(Layer::runtime(), impl->model(), devices_,
                                  probe_init().device_count() > 0 ? probe_init().ordinal(0) : 0);
          else
            return gpu_info_pairs(Layer::runtime(), impl.solver->model(), devices_,
                                  impl.solver->device_ordinals.empty() ? 0 : impl.solver->device_ordinals.front());
        },
        impl_);
    pairs.emplace_back(kSearchEngineKey, search_bits() == 0 ? "CPU" : "GPU");
    pairs.emplace_back(kSearchBitsKey, std::to_string(search_bits()));
    return make_info_array(pairs);
  }

  uint64_t flip_count() const {
    return std::visit(
        [](const auto& impl) -> uint64_t {
          if constexpr (is_wide<decltype(impl)>)
            return 0;
          else
            return impl.solver->flip_count();
        },
        impl_);
  }

  // The running search of any engine takes the hint as the fixed-width
  // builds' hint entry gives it, and so does the running CPU search of a
  // model too wide for every engine.
  static void hint(const uint64_t* words) {
    (gpu_hint_solution<typename Engines::Coeff, typename Engines::Energy>(words), ...);
    PublishedCpuSearch<energy_t, energy_t>::instance().hint(words);
  }

  // Bounded by the calling thread's search, whichever engine runs it: each
  // engine's hash checks the count against its own running search.
  static uint64_t hash(uint64_t count, const uint64_t* words) {
    (check_hash_count<typename Engines::Coeff, typename Engines::Energy>(count), ...);
    return solution_hash(count, words);
  }

 private:
  // The devices, found with the narrowest engine's kernel (every engine's
  // kernel is compiled for the same devices).
  static KilnInitImpl& probe_init() {
    using Probe = std::tuple_element_t<0, std::tuple<Engines...>>;
    return Layer::template init<typename Probe::Coeff, typename Probe::Energy>();
  }

  // A GPU solver is released through destroy(), which frees its device
  // copies.
  template <class C, class E>
  using Narrow = NarrowedEngine<KilnSolverImpl, C, E>;
  using Impl = EngineVariant<Wide, KilnSolverImpl, Engines...>;
  template <class T>
  static constexpr bool is_wide = is_wide_engine<T, Wide>;

  KilnNarrowingGpuSolver(const void* owner, uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                         const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs,
                         uint32_t devices)
      : devices_(devices),
        choice_(var_count, degree_count, constant, term_counts, literals, coeffs, "KilnSolver"),
        impl_(choice_.visit(
            [&](const auto& model) -> Impl {
              using C = typename std::decay_t<decltype(model)>::Coeff;
              using E = typename std::decay_t<decltype(model)>::Energy;
              relay_ = std::make_unique<RelayOwner>(RelayOwner::make<E>(owner, false));
              return Narrow<C, E>{NarrowedEnergyTraits<E>(choice_.range().bound),
                                  std::unique_ptr<KilnSolverImpl<C, E>>(create_gpu_solver<C, E>(
                                      Layer::runtime(), Layer::template init<C, E>(), relay_.get(), var_count, degree_count, model.constant(),
                                      term_counts, literals, model.coeffs(), devices))};
            },
            [&]() -> Impl {
              relay_ = std::make_unique<RelayOwner>(RelayOwner::make<energy_t>(owner, false));
              return std::make_unique<Wide>(relay_.get(), var_count, degree_count, constant, term_counts, literals,
                                            coeffs);
            })) {}

  // The GPU search's parameters (an unknown key fails as there) given to
  // the CPU search, read as the GPU search reads them: its time limit
  // (where a kernel takes 0 and a negative limit alike as none), its
  // targets, "cpu_thread_count" as the thread count, its list request and
  // its default-callback switch. The search is published for hints while it
  // runs.
  static List* cpu_search_for_gpu(Wide& solver, Out& out, uint32_t n, const KeyValue* params) {
    detail::check_var_count(n, solver.model().var_count_);
    Options<int64_t> options(n);
    options.parse_params(Params(params));
    std::vector<std::pair<std::string, std::string>> texts;
    char limit[64];
    // Every digit: "%f" would turn a limit below a microsecond into "0",
    // which the CPU search reads as no limit at all.
    std::snprintf(limit, sizeof limit, "%.17g", cpu_time_limit(options.time_limit));
    texts.emplace_back("time_limit", limit);
    for (const KeyValue* p = params; p != nullptr && p->key != nullptr; ++p) {
      if (std::string(p->key) == "target_energy") texts.emplace_back(p->key, p->value != nullptr ? p->value : "");
    }
    const unsigned hw = std::thread::hardware_concurrency();
    const uint32_t threads = options.cpu_thread_count != 0 ? options.cpu_thread_count : (hw != 0 ? hw : 1);
    texts.emplace_back("thread_count", std::to_string(threads));
    if (options.topk != 0) {
      texts.emplace_back(options.best_energy_mode == 1 ? "best_energy_sols" : "topk_sols",
                         options.topk == Options<int64_t>::kAll ? "0" : std::to_string(options.topk));
    }
    texts.emplace_back("enable_default_callback", options.enable_default_callback ? "1" : "0");
    std::vector<KeyValue> pairs;
    for (const auto& [key, value] : texts) pairs.push_back({key.c_str(), value.c_str()});
    pairs.push_back({nullptr, nullptr});

    const PublishedCpuSearchScope<energy_t, energy_t> published(solver);
    return search_widened(solver, out, n, pairs.data());
  }

  const uint32_t devices_;
  // Declared in this order: the narrowed tables and the relay owner
  // outlive the engine that borrows them.
  NarrowingChoice<Engines...> choice_;
  std::unique_ptr<RelayOwner> relay_;
  Impl impl_;
};

}  // namespace vexo::kiln
