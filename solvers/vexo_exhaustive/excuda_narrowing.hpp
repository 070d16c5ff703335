// The vexo_excuda_ entries of the exhaustive plug-in's cppint build: they
// take the unbounded tables, energies and cells of that build and run the
// fixed-width engine the model narrows to (FullscanChoice), widening what
// its devices report. A model no engine holds gets no context, and a run
// over it leaves every chunk to the CPU threads. ExcudaPluginEntries picks
// the entries a build exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <variant>

#include "solvers/exhaustive_cpu_impl/gpu_chunk_run.hpp"
#include "solvers/exhaustive_cpu_impl/shared_best_cell.hpp"
#include "solvers/vexo_exhaustive/excuda_engine.hpp"
#include "solvers/vexo_exhaustive/fullscan_choice.hpp"
#include "vexo/energy.hpp"
#include "vexo/int_traits.hpp"
#include "vexo/narrowed_energy_traits.hpp"
#include "vexo/narrowed_model.hpp"

namespace vexo::exhaustive_cuda {

// Engines: the engine list, narrowest first; Engine<C, E>: an engine's
// entries, ExcudaEngine on the process runtime.
template <class Engines, template <class, class> class Engine = ExcudaEngine>
struct ExcudaNarrowing {
  using Choice = typename exhaustive::FullscanChoiceOf<Engines>::type;
  using Hook = exhaustive::GpuResultHook<energy_t>;
  using Cell = exhaustive::SharedBestCell<energy_t>;

  // A context of the engine that holds the model, over its narrowed copy.
  class Ctx {
   public:
    Ctx(unsigned var_count, unsigned degree_count, const energy_t* constant, const uint32_t* term_counts,
        const uint32_t* const* literals, const energy_t* const* coeffs, const uint32_t* order,
        unsigned order_length)
        : choice_(var_count, degree_count, constant, term_counts, literals, coeffs, "ExhaustiveSolver") {
      choice_.visit(
          [&](const auto& model) {
            using M = std::decay_t<decltype(model)>;
            using Entries = Engine<typename M::Coeff, typename M::Energy>;
            ctx_ = std::unique_ptr<typename Entries::Ctx>(Entries::ctx_create(
                var_count, degree_count, model.constant(), term_counts, literals, model.coeffs(), order,
                order_length));
          },
          [] {});
    }

    bool empty() const {
      return std::visit(
          [](const auto& ctx) {
            if constexpr (std::is_same_v<std::decay_t<decltype(ctx)>, std::monostate>)
              return true;
            else
              return ctx == nullptr;
          },
          ctx_);
    }

    // The engine's run: the search's cell and target in the engine's width,
    // every improvement widened into the search's hook.
    void run(uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter, Cell* shared_best,
             Hook hook, void* data, const energy_t& target) {
      std::visit(
          [&](auto& ctx) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ctx)>, std::monostate>) {
              if (ctx != nullptr)
                run_engine(*ctx, choice_, chunk_count, prefix_bits, counter, shared_best, hook, data, target);
            }
          },
          ctx_);
    }

   private:
    template <class C, class E>
    using EngineCtx = ExcudaCtx<C, E>;

    Choice choice_;
    typename exhaustive::FullscanChoiceOf<Engines>::template Owners<EngineCtx> ctx_;
  };

  static int available() { return first_engine::available(); }

  // The widest engine's split; any split serves every engine.
  static unsigned parallel_param(unsigned var_count, unsigned degree_count) {
    return widest_engine::parallel_param(var_count, degree_count);
  }

  // Null when no engine holds the model or no usable device exists.
  static Ctx* ctx_create(unsigned var_count, unsigned degree_count, const energy_t* constant,
                         const uint32_t* term_counts, const uint32_t* const* literals, const energy_t* const* coeffs,
                         const uint32_t* order, unsigned order_length) {
    auto ctx = std::make_unique<Ctx>(var_count, degree_count, constant, term_counts, literals, coeffs, order,
                                     order_length);
    return ctx->empty() ? nullptr : ctx.release();
  }

  static void ctx_destroy(Ctx* ctx) { delete ctx; }

  static void ctx_run_entry(Ctx* ctx, uint32_t chunk_count, uint32_t prefix_bits, std::atomic<uint32_t>* counter,
                            Cell* shared_best, Hook hook, void* data, const energy_t& target) {
    ctx->run(chunk_count, prefix_bits, counter, shared_best, hook, data, target);
  }

  static void worker_run_dm(uint32_t var_count, uint32_t degree_count, const energy_t* constant,
                            const uint32_t* term_counts, const uint32_t* const* literals,
                            const energy_t* const* coeffs, uint32_t chunk_count, uint32_t prefix_bits,
                            std::atomic<uint32_t>* counter, Cell* shared_best, Hook hook, void* data, bool verbose,
                            const energy_t& target, const uint32_t* order, uint32_t order_length) {
    const Choice choice(var_count, degree_count, constant, term_counts, literals, coeffs, "ExhaustiveSolver");
    choice.visit(
        [&](const auto& model) {
          using M = std::decay_t<decltype(model)>;
          using C = typename M::Coeff;
          using E = typename M::Energy;
          Bridge bridge{hook, data, shared_best};
          const Link<E> link{shared_best, NarrowedEnergyTraits<E>(choice.range().bound)};
          exhaustive::SharedBestCell<E> cell(link.narrowed());
          cell.follow(&Link<E>::pull, &link);
          Engine<C, E>::worker_run_dm(var_count, degree_count, model.constant(), term_counts, literals,
                                            model.coeffs(), chunk_count, prefix_bits, counter, &cell,
                                            &bridge_hook<E>, &bridge, verbose, link.traits.clamp(target), order,
                                            order_length);
        },
        [] {});
  }

 private:
  template <class List>
  struct Ends;
  template <class... Es>
  struct Ends<exhaustive::FullscanEngineList<Es...>> {
    using first = std::tuple_element_t<0, std::tuple<Es...>>;
    using last = std::tuple_element_t<sizeof...(Es) - 1, std::tuple<Es...>>;
  };
  template <class Types>
  using EngineOf = Engine<typename Types::Coeff, typename Types::Energy>;
  using first_engine = EngineOf<typename Ends<Engines>::first>;
  using widest_engine = EngineOf<typename Ends<Engines>::last>;

  // The caller's hook and cell: what the engine's devices find is widened
  // into both, so the caller's CPU threads see it too.
  struct Bridge {
    Hook hook;
    void* data;
    Cell* wide;
  };

  template <class E>
  static void bridge_hook(E energy, const uint64_t* words, uint32_t word_count, void* data) {
    const auto* bridge = static_cast<const Bridge*>(data);
    const energy_t wide = widen_integer<E>(energy);
    bridge->hook(wide, words, word_count, bridge->data);
    bridge->wide->lower_to(wide);
  }

  // The engine's cell follows the caller's, which the caller's CPU threads
  // lower: the devices' stop test then sees a target they met.
  template <class E>
  struct Link {
    const Cell* wide;
    NarrowedEnergyTraits<E> traits;

    E narrowed() const { return traits.clamp(wide->load()); }
    static E pull(const void* self) { return static_cast<const Link*>(self)->narrowed(); }
  };

  template <class C, class E>
  static void run_engine(ExcudaCtx<C, E>& ctx, const Choice& choice, uint32_t chunk_count, uint32_t prefix_bits,
                         std::atomic<uint32_t>* counter, Cell* shared_best, Hook hook, void* data,
                         const energy_t& target) {
    Bridge bridge{hook, data, shared_best};
    const Link<E> link{shared_best, NarrowedEnergyTraits<E>(choice.range().bound)};
    exhaustive::SharedBestCell<E> cell(link.narrowed());
    cell.follow(&Link<E>::pull, &link);
    Engine<C, E>::ctx_run_entry(&ctx, chunk_count, prefix_bits, counter, &cell, &bridge_hook<E>, &bridge,
                                link.traits.clamp(target));
  }
};

// The entries a build exports for its coefficient and energy types.
template <class C, class E, bool kFixed = IntTraits<E>::kBounded>
struct ExcudaPluginEntries {
  using type = ExcudaEngine<C, E>;
};
template <class C, class E>
struct ExcudaPluginEntries<C, E, false> {
  using type = ExcudaNarrowing<exhaustive::FullscanEngines>;
};

}  // namespace vexo::exhaustive_cuda
