// SolverDispatch, the function-table layout of the plug-ins that hand each
// solution back through a five-cell record (the easy solver and the
// exhaustive solver), and its filling: every entry is named prefix + slot
// name, looked up in one fixed order, seven required and two optional.
#pragma once

#include <cstdint>
#include <string>

#include "binding/plugin_library.hpp"
#include "vexo/energy.hpp"
#include "vexo/key_value.hpp"

namespace vexo {

// Record is the plug-in's out-record, Callback its progress callback, and
// CreateExtra the parameters its create entry takes after the coefficient
// tables (none for the easy solver).
template <class Record, class Callback, class... CreateExtra>
struct SolverDispatch {
  using Create = void* (*)(void* owner, uint32_t n, uint32_t degrees, const energy_t* constant,
                           const uint32_t* term_counts, const uint32_t* const* literals,
                           const energy_t* const* coefficients, CreateExtra... extra);
  using Destroy = void (*)(void* solver);
  using Search = void* (*)(void* solver, Record* out, const KeyValue* params);
  using ListCount = uint64_t (*)(void* list);
  using ListGet = void (*)(void* list, uint64_t i, Record* out);
  using ListDestroy = void (*)(void* list);
  using RegisterCallback = void (*)(Callback callback);
  using GetInfo = KeyValue* (*)(void* solver);
  using FreeInfo = void (*)(KeyValue* info);

  void* handle = nullptr;
  Create create = nullptr;
  Destroy destroy = nullptr;
  Search search = nullptr;
  ListCount sol_list_count = nullptr;
  ListGet sol_list_get = nullptr;
  ListDestroy sol_list_destroy = nullptr;
  RegisterCallback register_callback = nullptr;
  GetInfo get_info = nullptr;  // optional
  FreeInfo free_info = nullptr;  // optional

  // Opens file_name and fills a table aside, so that a load or lookup error
  // (PluginLibrary's messages, under label) leaves nothing half filled.
  static SolverDispatch load(const char* label, const std::string& file_name, const std::string& prefix) {
    const PluginLibrary lib(label, file_name);
    SolverDispatch t;
    t.handle = lib.handle();
    lib.require(t.create, (prefix + "create").c_str());
    lib.require(t.destroy, (prefix + "destroy").c_str());
    lib.require(t.search, (prefix + "search").c_str());
    lib.require(t.sol_list_count, (prefix + "sol_list_count").c_str());
    lib.require(t.sol_list_get, (prefix + "sol_list_get").c_str());
    lib.require(t.sol_list_destroy, (prefix + "sol_list_destroy").c_str());
    lib.require(t.register_callback, (prefix + "register_callback").c_str());
    lib.optional(t.get_info, (prefix + "get_info").c_str());
    lib.optional(t.free_info, (prefix + "free_info").c_str());
    return t;
  }
};

}  // namespace vexo
