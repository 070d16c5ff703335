// A stand-in for a cppint Kiln plug-in (libkiln_cppint.so), built in several
// shapes by definitions: FAKE_KILN_NO_CPU_SEARCH and FAKE_KILN_NO_DEVICE_COUNT
// lack required entries, FAKE_KILN_CPU_ONLY has only the required ones,
// FAKE_KILN_GPU_CREATE_ONLY adds the GPU create without the rest of the GPU
// set. Like the real builds it takes vexo_const_str from the loaded core.
// Its device count is FAKE_KILN_DEVICES (default 2). A search reports
// events 0, 2 (without words) and 1 to the callback registered for its
// mode, writes an energy beyond 2^64 and, asked for "topk_sols", lists two
// entries; fake_kiln_* entries let a test read what the wrapper did.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexo/abi_bigint.hpp"
#include "vexo/key_value.hpp"
#include "vexo/kiln_sol_abi.hpp"
#include "vexo/plugin_callbacks.hpp"

#define FAKE_API extern "C" __attribute__((visibility("default")))

// This is declared without a definition, so the dynamic linker must resolve it from an already
// loaded library that exports it.
extern "C" const char* vexo_const_str(const char* key);

namespace {

struct FakeSolver {
  // This selects the callback slot and the create counter used for the solver: false for CPU, true
  // for GPU.
  bool gpu;
  void* owner;
  uint32_t n;
  // This stays 0 for CPU solvers; GPU solvers keep the count the wrapper asked for.
  uint32_t devices;
};

struct FakeList {
  std::vector<vexo::energy_t> energies;
};

// What the wrapper did, for the test to read.
KilnProgressCallback registered[2] = {nullptr, nullptr};  // [gpu]
int registrations[2] = {0, 0};
int creates[2] = {0, 0};
// Only make_solver sets this; a CPU create stores 0 here.
uint32_t last_devices = 0xFFFFFFFFu;
std::vector<double> answers;  // the callback's results, in call order
// This stays empty until a hint entry runs, which is what the test without hint entries checks.
std::vector<uint64_t> last_hint;

void* make_solver(bool gpu, void* owner, uint32_t n, uint32_t devices) {
  // The bool indexes the counters: 0 is CPU and 1 is GPU.
  ++creates[gpu];
  last_devices = devices;
  return new FakeSolver{gpu, owner, n, devices};
}

// Word pattern of the fake's solutions: the low bits of 0xA5... cut to n.
std::vector<uint64_t> pattern(uint32_t n) {
  // The fake uses one word per 64 variables, rounded up. For n = 70 that is 2 words, and 70 % 64 =
  // 6, so the last word keeps its low 6 bits (mask 0x3F). For n = 0 the vector is empty.
  std::vector<uint64_t> w((n + 63) / 64, 0xA5A5A5A5A5A5A5A5ull);
  if (n % 64 != 0) w.back() &= (uint64_t{1} << (n % 64)) - 1;
  return w;
}

double report(KilnProgressCallback cb, void* owner, const vexo::energy_t& e, const uint64_t* words, int32_t event,
              double time) {
  // rec owns malloc'd limbs for the call only; they are freed once the callback returns, so the
  // callback gets a borrowed cell.
  vexo::abi_bigint rec(e);
  const double r = cb(owner, &rec, words, event, time);
  std::free(rec.limbs);
  answers.push_back(r);
  return r;
}

void* search(FakeSolver* s, KilnSolABI* out, uint32_t n, const vexo::KeyValue* params) {
  const std::vector<uint64_t> words = pattern(n);
  // The solver's mode picks the callback. Without a registration, the search sends no reports.
  if (KilnProgressCallback cb = registered[s->gpu]) {
    const std::vector<uint64_t> zeros(words.size(), 0);
    // For n = 0 the zero words are passed as null.
    report(cb, s->owner, 0, zeros.empty() ? nullptr : zeros.data(), 0, 0.0);
    // The event-2 tick is sent with null words to exercise the adapter's handling of a report
    // without a solution.
    report(cb, s->owner, (vexo::energy_t(1) << 64) + 3, nullptr, 2, 0.25);
    report(cb, s->owner, -(vexo::energy_t(1) << 70), words.data(), 1, 0.5);
  }
  vexo::write_out(&out->energy, -((vexo::energy_t(1) << 80) + 7));
  // The record's words must have room for pattern(n).size() words.
  std::copy(words.begin(), words.end(), out->words);
  out->tts = 1.5;
  // Unlike the exhaustive fake, this loop accepts a null parameter array.
  for (const vexo::KeyValue* p = params; p != nullptr && p->key != nullptr; ++p) {
    if (std::strcmp(p->key, "topk_sols") == 0) {
      // Only the presence of "topk_sols" matters; its value is ignored, and the list always has
      // two entries.
      return new FakeList{{-(vexo::energy_t(1) << 66), (vexo::energy_t(1) << 65) + 1}};
    }
  }
  return nullptr;
}

uint64_t list_count(void* l) { return l == nullptr ? 0 : static_cast<FakeList*>(l)->energies.size(); }

void list_get(void* l, uint64_t i, KilnSolABI* out, uint32_t n) {
  vexo::write_out(&out->energy, static_cast<FakeList*>(l)->energies.at(i));
  const std::vector<uint64_t> words = pattern(n);
  // Entry i shifts each word right by i, so entry 0 keeps the pattern and entry 1 has pattern >>
  // 1.
  for (size_t k = 0; k < words.size(); ++k) out->words[k] = words[k] >> i;
  out->tts = 2.0 + static_cast<double>(i);
}

// This is unused in the FAKE_KILN_CPU_ONLY build, where no information entries are compiled.
[[maybe_unused]] vexo::KeyValue* make_info() {
  auto* a = static_cast<vexo::KeyValue*>(std::malloc(2 * sizeof(vexo::KeyValue)));
  a[0] = {strdup("version"), strdup(vexo_const_str("version"))};
  a[1] = {nullptr, nullptr};
  return a;
}
[[maybe_unused]] void free_info(vexo::KeyValue* a) {
  for (vexo::KeyValue* p = a; p->key != nullptr; ++p) {
    std::free(const_cast<char*>(p->key));
    std::free(const_cast<char*>(p->value));
  }
  std::free(a);
}
}  // namespace

// The int argument indexes the same arrays as FakeSolver::gpu: 0 for CPU, 1 for GPU.
FAKE_API int fake_kiln_registrations(int gpu) { return registrations[gpu]; }
FAKE_API int fake_kiln_creates(int gpu) { return creates[gpu]; }
FAKE_API uint32_t fake_kiln_last_devices() { return last_devices; }
FAKE_API const std::vector<double>* fake_kiln_answers() { return &answers; }
FAKE_API const std::vector<uint64_t>* fake_kiln_last_hint() { return &last_hint; }

#ifndef FAKE_KILN_NO_DEVICE_COUNT
FAKE_API int32_t vexo_kiln_gpu_device_count() {
  // The environment is read on each call, so a test can change the device count between wrapper
  // creates.
  const char* d = std::getenv("FAKE_KILN_DEVICES");
  return d != nullptr ? std::atoi(d) : 2;
}
// The CPU create sits under the same guard, so FAKE_KILN_NO_DEVICE_COUNT lacks both entries.
FAKE_API void* vexo_kiln_cpu_solver_create(void* owner, uint32_t n, uint32_t, const void*, const uint32_t*,
                                           const uint32_t* const*, const void* const*) {
  return make_solver(false, owner, n, 0);
}
#endif
FAKE_API void vexo_kiln_cpu_solver_destroy(void* s) { delete static_cast<FakeSolver*>(s); }
#ifndef FAKE_KILN_NO_CPU_SEARCH
FAKE_API void* vexo_kiln_cpu_solver_search(void* s, KilnSolABI* out, uint32_t n, const vexo::KeyValue* params) {
  return search(static_cast<FakeSolver*>(s), out, n, params);
}
#endif
FAKE_API void vexo_kiln_cpu_register_callback(KilnProgressCallback cb) {
  registered[0] = cb;
  ++registrations[0];
}
FAKE_API uint64_t vexo_kiln_cpu_sol_list_count(void* l) { return list_count(l); }
FAKE_API void vexo_kiln_cpu_sol_list_get(void* l, uint64_t i, KilnSolABI* out, uint32_t n) { list_get(l, i, out, n); }
FAKE_API void vexo_kiln_cpu_sol_list_destroy(void* l) { delete static_cast<FakeList*>(l); }

#if !defined(FAKE_KILN_CPU_ONLY)
FAKE_API void vexo_kiln_cpu_hint_solution(void* s, const uint64_t* words) {
  // The copy takes ceil(n / 64) words using the solver's own n; for 70 variables that is 2 words.
  last_hint.assign(words, words + (static_cast<FakeSolver*>(s)->n + 63) / 64);
}
FAKE_API vexo::KeyValue* vexo_kiln_cpu_solver_get_info(void*) { return make_info(); }
FAKE_API void vexo_kiln_cpu_solver_free_info(vexo::KeyValue* a) { free_info(a); }
// The GPU create stays in the FAKE_KILN_GPU_CREATE_ONLY build, even though the rest of the GPU set
// does not.
FAKE_API void* vexo_kiln_solver_create(void* owner, uint32_t n, uint32_t, const void*, const uint32_t*,
                                       const uint32_t* const*, const void* const*, uint32_t devices) {
  return make_solver(true, owner, n, devices);
}
#endif

#if !defined(FAKE_KILN_CPU_ONLY) && !defined(FAKE_KILN_GPU_CREATE_ONLY)
FAKE_API int32_t vexo_kiln_init() { return 2; }
FAKE_API void vexo_kiln_solver_destroy(void* s) { delete static_cast<FakeSolver*>(s); }
FAKE_API void* vexo_kiln_solver_search(void* s, KilnSolABI* out, uint32_t n, const vexo::KeyValue* params) {
  return search(static_cast<FakeSolver*>(s), out, n, params);
}
FAKE_API void vexo_kiln_register_callback(KilnProgressCallback cb) {
  registered[1] = cb;
  ++registrations[1];
}
FAKE_API uint64_t vexo_kiln_sol_list_count(void* l) { return list_count(l); }
FAKE_API void vexo_kiln_sol_list_get(void* l, uint64_t i, KilnSolABI* out, uint32_t n) { list_get(l, i, out, n); }
FAKE_API void vexo_kiln_sol_list_destroy(void* l) { delete static_cast<FakeList*>(l); }
FAKE_API vexo::KeyValue* vexo_kiln_solver_get_info(void*) { return make_info(); }
FAKE_API void vexo_kiln_solver_free_info(vexo::KeyValue* a) { free_info(a); }
FAKE_API void vexo_kiln_hint_solution(void* s, const uint64_t* words) {
  last_hint.assign(words, words + (static_cast<FakeSolver*>(s)->n + 63) / 64);
}
#endif
