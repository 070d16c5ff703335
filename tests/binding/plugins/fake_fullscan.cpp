// A stand-in for a cppint exhaustive plug-in (libfullscan_cppint.so) that
// has the seven required entries and no information entries;
// FAKE_FULLSCAN_NO_REGISTER lacks the register-callback entry.
#include <cstdint>

#include "vexo/abi_bigint.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

#define FAKE_API extern "C" __attribute__((visibility("default")))

FAKE_API void* vexo_exhaustive_create(void*, uint32_t n, uint32_t, const vexo::energy_t*, const uint32_t*,
                                      const uint32_t* const*, const vexo::energy_t* const*, int32_t) {
  return new uint32_t(n);
}
FAKE_API void vexo_exhaustive_destroy(void* s) { delete static_cast<uint32_t*>(s); }
FAKE_API void* vexo_exhaustive_search(void*, ExhaustiveABI* out, const vexo::KeyValue*) {
  vexo::write_out(out->energy, -(vexo::energy_t(1) << 100) + 1);
  return nullptr;
}
FAKE_API uint64_t vexo_exhaustive_sol_list_count(void*) { return 0; }
FAKE_API void vexo_exhaustive_sol_list_get(void*, uint64_t, ExhaustiveABI*) {}
FAKE_API void vexo_exhaustive_sol_list_destroy(void*) {}
#ifndef FAKE_FULLSCAN_NO_REGISTER
FAKE_API void vexo_exhaustive_register_callback(ExhaustiveCallback) {}
#endif
