// A stand-in for the cppint easy-solver plug-in (libquicksolve_cppint.so).
// Its search reports the constant times 2^70 minus one as the best energy
// and, when "topk_sols" is given, a list of that many entries with energies
// of growing size; its information asks the core for "version" through the
// by-name binding, as the real plug-in does. FAKE_EASY_NO_REGISTER builds a
// copy that lacks a required entry.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/core_binding.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

struct Solver {
  uint32_t n;
  vexo::energy_t constant;
};

struct List {
  std::vector<vexo::energy_t> energies;
  uint32_t w;
};

}  // namespace

FAKE_API void* vexo_easy_solver_create(void*, uint32_t n, uint32_t, const vexo::energy_t* constant, const uint32_t*,
                                       const uint32_t* const*, const vexo::energy_t* const*) {
  return new Solver{n, *constant};
}

FAKE_API void vexo_easy_solver_destroy(void* s) { delete static_cast<Solver*>(s); }

FAKE_API void* vexo_easy_solver_search(void* s, EasySolverABI* out, const vexo::KeyValue* params) {
  auto* solver = static_cast<Solver*>(s);
  uint64_t topk = 0;
  for (const vexo::KeyValue* p = params; p->key != nullptr; ++p) {
    if (std::strcmp(p->key, "throw") == 0) throw std::invalid_argument("stod");
    if (std::strcmp(p->key, "topk_sols") == 0) topk = std::stoull(p->value);
  }
  vexo::write_out(out->energy, (solver->constant << 70) - 1);
  for (uint32_t i = 0; i < *out->word_count; ++i) out->words[i] = 0x5555555555555555ull >> i;
  *out->tts = 0.125;
  if (topk == 0) return nullptr;
  auto* list = new List{{}, *out->word_count};
  for (uint64_t i = 0; i < topk; ++i) list->energies.push_back(-(vexo::energy_t(1) << (64 * i + 1)) + 1);
  return list;
}

FAKE_API uint64_t vexo_easy_solver_sol_list_count(void* l) {
  return l == nullptr ? 0 : static_cast<List*>(l)->energies.size();
}

FAKE_API void vexo_easy_solver_sol_list_get(void* l, uint64_t i, EasySolverABI* out) {
  auto* list = static_cast<List*>(l);
  vexo::write_out(out->energy, list->energies.at(i));
  for (uint32_t k = 0; k < *out->word_count; ++k) out->words[k] = i + k;
  *out->tts = static_cast<double>(i);
}

FAKE_API void vexo_easy_solver_sol_list_destroy(void* l) { delete static_cast<List*>(l); }

#ifndef FAKE_EASY_NO_REGISTER
FAKE_API void vexo_easy_solver_register_callback(EasySolverCallback) {}
#endif

FAKE_API vexo::KeyValue* vexo_easy_solver_get_info(void*) {
  auto* a = static_cast<vexo::KeyValue*>(std::malloc(3 * sizeof(vexo::KeyValue)));
  a[0] = {strdup("var_count"), strdup("4")};
  a[1] = {strdup("version"), strdup(vexo::vexo_const_str("version"))};
  a[2] = {nullptr, nullptr};
  return a;
}

FAKE_API void vexo_easy_solver_free_info(vexo::KeyValue* a) {
  for (vexo::KeyValue* p = a; p->key != nullptr; ++p) {
    std::free(const_cast<char*>(p->key));
    std::free(const_cast<char*>(p->value));
  }
  std::free(a);
}

// The by-name binding's handle slot as this plug-in sees it.
FAKE_API void** fake_so_handle_slot() { return &vexo::detail::CoreHandleSlot::h; }
