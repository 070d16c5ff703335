// The CPU entries of libkiln_cppint.so called directly, as the core calls
// them, on every narrowing path: energies arrive as abi_bigint in the
// out-record, the list and the callback; the callback gets the caller's
// owner, and a solver created without one reports its start and timer
// ticks but no new bests, as the fixed-width builds do; a list index at
// the count is refused. A model without variables is also searched
// through the GPU entries, of the build over emulated devices. (A binary of
// its own: registering a callback here replaces the one a core would
// register.)
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model_fixture.hpp"
#include "solvers/vexo_kiln/wide_kiln_records.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::energy_t;
using Out = vexo::kiln::WideOutRecord;

struct Entries {
  explicit Entries(const char* path = VEXO_KILN_PLUGIN) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Entries() {
    if (handle != nullptr) dlclose(handle);
  }
  template <class Fn>
  Fn get(const char* name) const {
    void* p = dlsym(handle, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  void* handle;
};

struct Event {
  const void* owner;
  int32_t event;
  energy_t energy;
  std::vector<uint64_t> words;
};
std::mutex events_mutex;
std::vector<Event> events;
uint32_t event_words = 0;

// Ticks at once, and only one.
double record(void* owner, const void* energy, const uint64_t* words, int32_t event, double) {
  const std::lock_guard<std::mutex> lock(events_mutex);
  Event e{owner, event, vexo::to_energy(*static_cast<const vexo::abi_bigint*>(energy)), {}};
  if (words != nullptr) e.words.assign(words, words + event_words);
  events.push_back(std::move(e));
  return event == 0 ? 1e-9 : 0.0;
}

TEST(KilnCppintEntries, EnergiesWidenAndNewBestsNeedAnOwner) {
  const Entries lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  using Create = void* (*)(void*, uint32_t, uint32_t, const energy_t*, const uint32_t*, const uint32_t* const*,
                           const energy_t* const*);
  using Search = void* (*)(void*, Out*, uint32_t, const vexo::KeyValue*);
  const auto create = lib.get<Create>("vexo_kiln_cpu_solver_create");
  const auto search = lib.get<Search>("vexo_kiln_cpu_solver_search");
  const auto destroy = lib.get<void (*)(void*)>("vexo_kiln_cpu_solver_destroy");
  const auto count = lib.get<uint64_t (*)(const void*)>("vexo_kiln_cpu_sol_list_count");
  const auto get = lib.get<void (*)(const void*, uint64_t, Out*, uint32_t)>("vexo_kiln_cpu_sol_list_get");
  const auto list_destroy = lib.get<void (*)(void*)>("vexo_kiln_cpu_sol_list_destroy");
  const auto info = lib.get<vexo::KeyValue* (*)(const void*)>("vexo_kiln_cpu_solver_get_info");
  const auto free_info = lib.get<void (*)(vexo::KeyValue*)>("vexo_kiln_cpu_solver_free_info");
  lib.get<void (*)(KilnProgressCallback)>("vexo_kiln_cpu_register_callback")(&record);

  const uint64_t seed = 99;
  std::mt19937_64 rng(seed);
  int token = 0;
  struct Path {
    energy_t scale;
    const char* bits;
  } paths[] = {{energy_t(1), "32"}, {energy_t(1) << 40, "64"}, {energy_t(1) << 70, "128"}, {energy_t(1) << 130, "0"}};
  for (const Path& path : paths) {
    for (void* owner : {static_cast<void*>(nullptr), static_cast<void*>(&token)}) {
      RawModel m = random_model(rng, 10, 3, 9, 12);
      m.constant *= path.scale;
      for (auto& table : m.tables)
        for (auto& t : table) t.coeff = t.coeff * path.scale + (t.coeff % 3);
      const energy_t best = brute_force_min(m);
      const energy_t zero = m.energy(m.corner(false));
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + path.bits + " bits, " + (owner ? "owner" : "no owner"));
      const Tables<energy_t, energy_t> t(m);
      void* solver = create(owner, t.n, static_cast<uint32_t>(t.counts.size()), &t.constant, t.counts.data(),
                            t.lits.data(), t.coeffs.data());
      vexo::KeyValue* pairs = info(solver);
      std::string bits;
      for (const vexo::KeyValue* p = pairs; p->key != nullptr; ++p)
        if (std::string(p->key) == "search_bits") bits = p->value;
      free_info(pairs);
      EXPECT_EQ(bits, path.bits);

      {
        const std::lock_guard<std::mutex> lock(events_mutex);
        events.clear();
        event_words = 1;
      }
      const std::string target = best.str();
      const vexo::KeyValue params[] = {{"target_energy", target.c_str()},
                                       {"time_limit", "60"},
                                       {"thread_count", "2"},
                                       {"topk_sols", "3"},
                                       {nullptr, nullptr}};
      std::vector<uint64_t> words(1, 0);
      Out out{};
      out.words = words.data();
      void* list = search(solver, &out, t.n, params);
      EXPECT_EQ(take_out(out.energy), best);
      EXPECT_EQ(m.energy(words), best);

      if (best < zero) {
        ASSERT_NE(list, nullptr);
        const uint64_t c = count(list);
        for (uint64_t i = 0; i < c; ++i) {
          Out entry{};
          entry.words = words.data();
          get(list, i, &entry, t.n);
          EXPECT_EQ(take_out(entry.energy), m.energy(words)) << "entry " << i;
        }
        Out past{};
        past.words = words.data();
        EXPECT_THROW(get(list, c, &past, t.n), std::out_of_range);
      }
      list_destroy(list);
      destroy(solver);

      const std::lock_guard<std::mutex> lock(events_mutex);
      int starts = 0, ticks = 0, bests = 0;
      for (const Event& e : events) {
        EXPECT_EQ(e.owner, owner) << "event " << e.event;
        EXPECT_EQ(m.energy(e.words), e.energy) << "event " << e.event;
        starts += e.event == 0;
        ticks += e.event == 2;
        bests += e.event == 1;
      }
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(ticks, 1);
      if (owner == nullptr) {
        EXPECT_EQ(bests, 0);
      } else {
        EXPECT_EQ(bests > 0, best < zero);
      }
    }
  }
}

// The reports of a search of a model without variables: owner, event,
// energy, whether words came. The start event asks for a tick at every
// period boundary and a tick fails the search, so a search that runs
// periods ends with "a period ran" instead of searching on without a limit.
std::vector<std::tuple<const void*, int32_t, energy_t, bool>> no_variable_reports;

double record_no_variable(void* owner, const void* energy, const uint64_t* words, int32_t event, double) {
  no_variable_reports.emplace_back(owner, event, vexo::to_energy(*static_cast<const vexo::abi_bigint*>(energy)),
                                   words != nullptr);
  if (event == 2) throw std::runtime_error("a period ran");
  return 1e-9;
}

// A model without variables on every path of the build: the CPU entries
// and the GPU entries (of the build over two emulated devices), with a
// constant that a fixed-width engine holds and one that only unbounded
// integers hold, which the GPU entries search on CPU threads. Each has the
// constant at once, with no time limit or one of a million seconds; the
// start event is the only report, and a list, when asked for, holds the
// empty assignment at the constant.
TEST(KilnCppintEntries, AModelWithoutVariablesGivesItsConstantAtOnceOnEveryPath) {
  const Entries lib(VEXO_KILN_EMULATED_PLUGIN);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  using Create = void* (*)(void*, uint32_t, uint32_t, const energy_t*, const uint32_t*, const uint32_t* const*,
                           const energy_t* const*);
  using GpuCreate = void* (*)(const void*, uint32_t, uint32_t, const energy_t*, const uint32_t*,
                              const uint32_t* const*, const energy_t* const*, uint32_t);
  using Search = void* (*)(void*, Out*, uint32_t, const vexo::KeyValue*);
  using Count = uint64_t (*)(const void*);
  using Get = void (*)(const void*, uint64_t, Out*, uint32_t);
  struct Entry {
    bool gpu;
    std::function<void*(void*, const energy_t*)> create;
    Search search;
    Count count;
    Get get;
    void (*list_destroy)(void*);
    void (*destroy)(void*);
  };
  const auto cpu_create = lib.get<Create>("vexo_kiln_cpu_solver_create");
  const auto gpu_create = lib.get<GpuCreate>("vexo_kiln_solver_create");
  const Entry entries[] = {
      {false, [&](void* owner, const energy_t* c) { return cpu_create(owner, 0, 0, c, nullptr, nullptr, nullptr); },
       lib.get<Search>("vexo_kiln_cpu_solver_search"), lib.get<Count>("vexo_kiln_cpu_sol_list_count"),
       lib.get<Get>("vexo_kiln_cpu_sol_list_get"), lib.get<void (*)(void*)>("vexo_kiln_cpu_sol_list_destroy"),
       lib.get<void (*)(void*)>("vexo_kiln_cpu_solver_destroy")},
      {true, [&](void* owner, const energy_t* c) { return gpu_create(owner, 0, 0, c, nullptr, nullptr, nullptr, 0); },
       lib.get<Search>("vexo_kiln_solver_search"), lib.get<Count>("vexo_kiln_sol_list_count"),
       lib.get<Get>("vexo_kiln_sol_list_get"), lib.get<void (*)(void*)>("vexo_kiln_sol_list_destroy"),
       lib.get<void (*)(void*)>("vexo_kiln_solver_destroy")},
  };
  const auto info = lib.get<vexo::KeyValue* (*)(const void*)>("vexo_kiln_cpu_solver_get_info");
  const auto gpu_info = lib.get<vexo::KeyValue* (*)(const void*)>("vexo_kiln_solver_get_info");
  const auto free_info = lib.get<void (*)(vexo::KeyValue*)>("vexo_kiln_cpu_solver_free_info");
  const auto register_callback = lib.get<void (*)(KilnProgressCallback)>("vexo_kiln_register_callback");

  struct Constant {
    energy_t value;
    const char* bits;
  } constants[] = {{energy_t(-7), "32"}, {-(energy_t(1) << 130), "0"}};
  struct Request {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    bool listed;
  } requests[] = {
      {"no list", {{"time_limit", "0"}}, false},
      {"the best two", {{"time_limit", "1e6"}, {"topk_sols", "2"}}, true},
      {"the best energy's", {{"time_limit", "0"}, {"best_energy_sols", "0"}}, true},
  };
  int owner = 0;
  for (const Entry& entry : entries) {
    for (const Constant& constant : constants) {
      for (const Request& request : requests) {
        SCOPED_TRACE(std::string(entry.gpu ? "GPU" : "CPU") + " entries, " + constant.bits + " bits, " +
                     request.name);
        void* solver = entry.create(&owner, &constant.value);
        vexo::KeyValue* pairs = (entry.gpu ? gpu_info : info)(solver);
        std::string bits;
        for (const vexo::KeyValue* p = pairs; p->key != nullptr; ++p)
          if (std::string(p->key) == "search_bits") bits = p->value;
        free_info(pairs);
        EXPECT_EQ(bits, constant.bits);

        std::vector<vexo::KeyValue> params;
        for (const auto& [key, value] : request.params) params.push_back({key.c_str(), value.c_str()});
        params.push_back({nullptr, nullptr});
        no_variable_reports.clear();
        register_callback(&record_no_variable);
        uint64_t word = 0;
        Out out{};
        out.words = &word;
        void* list = nullptr;
        try {
          list = entry.search(solver, &out, 0, params.data());
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
        }
        register_callback(nullptr);
        EXPECT_EQ(take_out(out.energy), constant.value);
        EXPECT_EQ(out.tts, 0.0);
        EXPECT_EQ(list != nullptr, request.listed);
        if (list != nullptr && request.listed) {
          ASSERT_EQ(entry.count(list), 1u);
          Out first{};
          first.words = &word;
          entry.get(list, 0, &first, 0);
          EXPECT_EQ(take_out(first.energy), constant.value);
          EXPECT_EQ(first.tts, 0.0);
        }
        entry.list_destroy(list);
        entry.destroy(solver);
        const std::vector<std::tuple<const void*, int32_t, energy_t, bool>> start = {
            {&owner, 0, constant.value, false}};
        EXPECT_EQ(no_variable_reports, start);
      }
    }
  }
}

}  // namespace
