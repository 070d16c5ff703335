// The work behind the GPU entries of the Kiln plug-in, over any runtime: the
// count of devices the build has code for, creating a solver with one device
// copy of the model per device (each built on a thread of its own),
// releasing it, a search into the caller's out-record, information pairs,
// hints and the solution hash. The plug-in's exports call
// these with the process's runtime; tests call them with emulated devices.
#pragma once

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/gpu_search.hpp"
#include "solvers/vexo_kiln/kiln_core_text.hpp"
#include "solvers/vexo_kiln/kiln_init_impl.hpp"
#include "solvers/vexo_kiln/kiln_out_record.hpp"
#include "solvers/vexo_kiln/kiln_sol.hpp"
#include "solvers/vexo_kiln/kiln_sol_list.hpp"
#include "solvers/vexo_kiln/kiln_solver_impl.hpp"
#include "solvers/vexo_kiln/params.hpp"
#include "solvers/vexo_kiln/published_cpu_search.hpp"
#include "vexo/device/device_stream.hpp"
#include "vexo/device/runtime.hpp"
#include "vexo/device/usable_devices.hpp"
#include "vexo/device_model_image.hpp"
#include "vexo/info_array.hpp"
#include "vexo/key_value.hpp"

namespace vexo::kiln {

// The devices that can run `kernel`: a device without an image for the
// build is not counted; 0 when the runtime cannot tell, silently.
inline int gpu_device_count(device::Runtime& rt, const device::Kernel& kernel) {
  return static_cast<int>(device::usable_devices(rt, kernel, false).size());
}

namespace detail {

// Runs body(i) for i < count on one thread each, started in order and all
// joined; the first failure is raised on the caller afterwards.
template <class Body>
void on_device_threads(uint32_t count, Body&& body) {
  std::vector<std::exception_ptr> errors(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    threads.emplace_back([&errors, &body, i] {
      try {
        body(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

inline void check_var_count(uint32_t given, uint32_t model) {
  if (given != model) {
    throw std::invalid_argument("KilnSolver: var_count " + std::to_string(given) + " is not the solver's " +
                                std::to_string(model));
  }
}

}  // namespace detail

// The devices a solver uses (0: all of init's devices, which leave out
// those without an image for the build); ends the process when they are not
// there (a runtime that cannot count its devices ends it with the CUDA
// error line).
inline uint32_t devices_to_use(device::Runtime& rt, const KilnInitImpl& init, uint32_t devices) {
  int present = 0;
  VEXO_CUDA_CHECK(rt, get_device_count(&present));
  const int count = init.device_count();
  if (count <= 0) {
    std::fputs("No CUDA device found.\n", stderr);
    std::exit(1);
  }
  if (devices == 0) devices = static_cast<uint32_t>(count);
  if (devices > static_cast<uint32_t>(count)) {
    std::fprintf(stderr, "Requested device count %u exceeds available device count %d.\n", devices, count);
    std::exit(1);
  }
  return devices;
}

// Makes the solver over the first devices_to_use(devices) of init's devices.
template <class C, class E>
KilnSolverImpl<C, E>* create_gpu_solver(device::Runtime& rt, const KilnInitImpl& init, const void* owner, uint32_t n,
                                        uint32_t degree_count, const E* constant, const uint32_t* term_counts,
                                        const uint32_t* const* literals, const C* const* coeffs, uint32_t devices) {
  devices = devices_to_use(rt, init, devices);
  auto solver =
      std::make_unique<KilnSolverImpl<C, E>>(owner, devices, n, degree_count, constant, term_counts, literals, coeffs);
  for (uint32_t i = 0; i < devices; ++i) solver->device_ordinals.push_back(init.ordinal(static_cast<int>(i)));
  solver->device_models.resize(devices);
  try {
    detail::on_device_threads(devices, [&](uint32_t i) {
      VEXO_CUDA_CHECK(rt, set_device(solver->device_ordinals[i]));
      device::DeviceStream stream(rt);
      solver->device_models[i] = DeviceDeltaModel<C, E>::create(rt, solver->model(), stream.get());
      stream.synchronize();
    });
  } catch (...) {
    detail::on_device_threads(devices, [&](uint32_t i) {
      VEXO_CUDA_CHECK(rt, set_device(solver->device_ordinals[i]));
      solver->device_models[i].destroy(rt);
    });
    throw;
  }
  return solver.release();
}

template <class C, class E>
void destroy_gpu_solver(device::Runtime& rt, KilnSolverImpl<C, E>* solver) {
  if (solver == nullptr) return;
  std::unique_ptr<KilnSolverImpl<C, E>> owned(solver);
  detail::on_device_threads(static_cast<uint32_t>(solver->device_models.size()), [&](uint32_t i) {
    VEXO_CUDA_CHECK(rt, set_device(solver->device_ordinals[i]));
    solver->device_models[i].destroy(rt);
  });
}

template <class C, class E>
KilnSolList<E>* gpu_solver_search(const GpuSearchEnv& env, KilnSolverImpl<C, E>& solver, KilnOutRecord<E>& out,
                                  uint32_t n, const KeyValue* params) {
  detail::check_var_count(n, solver.var_count());
  const Params wrapped(params);
  KilnSol<E> best(n);
  std::unique_ptr<KilnSolList<E>> list = gpu_search(env, solver, best, wrapped);
  write_out(best.energy, best.tts, best.words, n, out);
  return list.release();
}

// The information pairs; gpu_name comes from the runtime's device `first`,
// the solver's first device ("(none)" when the runtime cannot say).
template <class C, class E>
std::vector<std::pair<std::string, std::string>> gpu_info_pairs(device::Runtime& rt, const DeltaModel<C, E>& model,
                                                                uint32_t devices, int first) {
  uint64_t terms = uint64_t{model.var_count_};
  for (uint32_t d = 1; d < model.degree_count_; ++d) terms += model.term_count(d);
  device::DeviceProps props;
  const std::string gpu_name = rt.get_device_properties(&props, first) == device::kSuccess ? props.name : "(none)";
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.emplace_back("var_count", std::to_string(model.var_count_));
  pairs.emplace_back("term_count", std::to_string(terms));
  pairs.emplace_back("version", core_text("version"));
  pairs.emplace_back("mode", "GPU");
  pairs.emplace_back("gpu_count", std::to_string(devices));
  for (const char* key : {"cpu_name", "cpu_threads", "total_ram", "hostname"}) pairs.emplace_back(key, core_text(key));
  pairs.emplace_back("gpu_name", gpu_name);
  return pairs;
}

template <class C, class E>
KeyValue* gpu_solver_info(device::Runtime& rt, const KilnSolverImpl<C, E>& solver) {
  const int first = solver.device_ordinals.empty() ? 0 : solver.device_ordinals.front();
  return make_info_array(gpu_info_pairs(rt, solver.model(), solver.devices(), first));
}

// A hint reaches the running CPU search of a GPU search, and the GPU search
// the calling thread belongs to (whose next 100 Hint targets use it).
template <class C, class E>
void gpu_hint_solution(const uint64_t* words) {
  PublishedCpuSearch<C, E>::instance().hint(words);
  const std::shared_ptr<GlobalVars<C, E>> vars = GlobalVars<C, E>::instance();
  if (!vars) return;
  std::lock_guard<std::mutex> lock(vars->hint_mutex);
  vars->hint_words.assign(words, words + vars->word_count());
  vars->has_hint = true;
  vars->hint_counter.store(100);
}

// Inside a search the hashed word count may not exceed the search's
// variable count; outside one it is not bounded.
template <class C, class E>
void check_hash_count(uint64_t count) {
  const std::shared_ptr<GlobalVars<C, E>> vars = GlobalVars<C, E>::instance();
  if (vars && count > vars->var_count()) {
    std::puts("Kiln: Unexpected error in vexo_hash");
    std::fflush(stdout);
    std::exit(1);
  }
}

// XXH3 (64 bits, seed 0) of count words.
inline uint64_t solution_hash(uint64_t count, const uint64_t* words) {
  return XXH3_64bits(words, count * sizeof(uint64_t));
}

template <class C, class E>
uint64_t gpu_hash(uint64_t count, const uint64_t* words) {
  check_hash_count<C, E>(count);
  return solution_hash(count, words);
}

}  // namespace vexo::kiln
