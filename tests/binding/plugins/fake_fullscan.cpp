// A stand-in for a cppint exhaustive plug-in (libfullscan_cppint.so) that
// has the seven required entries and no information entries;
// FAKE_FULLSCAN_NO_REGISTER lacks the register-callback entry. It records
// what the core hands it (fake_fullscan_state) and answers a search with a
// best energy of -2^100 + 1 and words [5] at time 0.25; "topk_sols" adds a
// list of two entries beyond 2^64, and "throw" raises std::invalid_argument.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fake_fullscan_state.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

#define FAKE_API extern "C" __attribute__((visibility("default")))

struct FakeList {
  std::vector<std::pair<vexo::energy_t, uint64_t>> entries;
};

FAKE_API FakeFullscanState* fake_fullscan_state() {
  static FakeFullscanState state;
  return &state;
}

FAKE_API void* vexo_exhaustive_create(void* owner, uint32_t n, uint32_t degrees, const vexo::energy_t*,
                                      const uint32_t* term_counts, const uint32_t* const* literals,
                                      const vexo::energy_t* const* coeffs, int32_t gpu_request) {
  FakeFullscanState& s = *fake_fullscan_state();
  ++s.creates;
  s.owner = owner;
  s.n = n;
  s.degrees = degrees;
  s.gpu_request = gpu_request;
  s.null_tables = term_counts == nullptr && literals == nullptr && coeffs == nullptr;
  s.term_counts.assign(term_counts, term_counts + (term_counts ? degrees : 0));
  return new uint32_t(n);
}
FAKE_API void vexo_exhaustive_destroy(void* s) {
  ++fake_fullscan_state()->destroys;
  delete static_cast<uint32_t*>(s);
}
FAKE_API void* vexo_exhaustive_search(void*, ExhaustiveABI* out, const vexo::KeyValue* params) {
  FakeFullscanState& s = *fake_fullscan_state();
  s.params.clear();
  bool list = false;
  for (const vexo::KeyValue* p = params; p->key != nullptr; ++p) {
    s.params.emplace_back(p->key, p->value);
    if (std::string(p->key) == "throw") throw std::invalid_argument("fake: bad parameter");
    list = list || std::string(p->key) == "topk_sols";
  }
  vexo::write_out(out->energy, -(vexo::energy_t(1) << 100) + 1);
  if (*out->word_count > 0) out->words[0] = 5;
  *out->tts = 0.25;
  if (!list) return nullptr;
  return new FakeList{{{vexo::energy_t(1) << 70, 1}, {-(vexo::energy_t(1) << 80), 2}}};
}
FAKE_API uint64_t vexo_exhaustive_sol_list_count(void* list) {
  return list == nullptr ? 0 : static_cast<FakeList*>(list)->entries.size();
}
FAKE_API void vexo_exhaustive_sol_list_get(void* list, uint64_t i, ExhaustiveABI* out) {
  const auto& entry = static_cast<FakeList*>(list)->entries.at(i);
  vexo::write_out(out->energy, entry.first);
  if (*out->word_count > 0) out->words[0] = entry.second;
  *out->tts = 0.5;
}
FAKE_API void vexo_exhaustive_sol_list_destroy(void* list) { delete static_cast<FakeList*>(list); }
#ifndef FAKE_FULLSCAN_NO_REGISTER
FAKE_API void vexo_exhaustive_register_callback(ExhaustiveCallback) { ++fake_fullscan_state()->registers; }
#endif
