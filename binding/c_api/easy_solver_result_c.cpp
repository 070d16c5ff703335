// C entry points of solver results (vexo_easy_solver_result_*).
#include "binding/easy_solver_result.hpp"
#include "core/sol_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace {
// Returns null instead of data() for an empty word vector, so the bits entries below give callers
// a null pointer when a result holds no words.
const uint64_t* first_word(const std::vector<uint64_t>& words) { return words.empty() ? nullptr : words.data(); }
}  // namespace

VEXO_API void vexo_easy_solver_result_energy(const EasySolverResult* r, vexo_abi_bigint* out) {
  // The energy is written into the caller's vexo_abi_bigint, and the caller then owns out->limbs
  // and frees it, as the solver benchmark does with std::free.
  vexo::write_out(out, r->energy);
}

VEXO_API double vexo_easy_solver_result_tts(const EasySolverResult* r) { return r->tts; }

VEXO_API const uint64_t* vexo_easy_solver_result_bits(const EasySolverResult* r) { return first_word(r->words); }

VEXO_API uint64_t vexo_easy_solver_result_topk_count(const EasySolverResult* r) { return r->topk.size(); }

// Every top-k and info entry looks up index i through topk_at or info_at and passes its own C name
// along with the index.
VEXO_API void vexo_easy_solver_result_topk_energy(const EasySolverResult* r, uint64_t i, vexo_abi_bigint* out) {
  vexo::write_out(out, r->topk_at(i, "vexo_easy_solver_result_topk_energy").energy);
}

VEXO_API double vexo_easy_solver_result_topk_tts(const EasySolverResult* r, uint64_t i) {
  return r->topk_at(i, "vexo_easy_solver_result_topk_tts").tts;
}

VEXO_API const uint64_t* vexo_easy_solver_result_topk_bits(const EasySolverResult* r, uint64_t i) {
  return first_word(r->topk_at(i, "vexo_easy_solver_result_topk_bits").words);
}

// Unlike the read-only accessors, this takes a mutable result, because steal_bits hands the
// result's words over to the caller's vector.
VEXO_API void vexo_easy_solver_result_steal_bits(EasySolverResult* r, std::vector<uint64_t>* v) { r->steal_bits(v); }

VEXO_API void vexo_easy_solver_result_steal_topk_bits(EasySolverResult* r, uint64_t i, std::vector<uint64_t>* v) {
  r->steal_topk_bits(i, v);
}

VEXO_API uint64_t vexo_easy_solver_result_info_count(const EasySolverResult* r) { return r->info.size(); }

VEXO_API const char* vexo_easy_solver_result_info_key(const EasySolverResult* r, uint64_t i) {
  return r->info_at(i, "vexo_easy_solver_result_info_key").key();
}

VEXO_API const char* vexo_easy_solver_result_info_value(const EasySolverResult* r, uint64_t i) {
  return r->info_at(i, "vexo_easy_solver_result_info_value").value();
}

// The model is dereferenced, so m must not be null.
VEXO_API SolImpl* vexo_easy_solver_result_to_sol(EasySolverResult* r, const ModelImpl* m) { return r->to_sol(*m); }

VEXO_API SolImpl* vexo_easy_solver_result_topk_to_sol(EasySolverResult* r, uint64_t i, const ModelImpl* m) {
  return r->topk_to_sol(i, *m);
}

// Pointers from the bits entries point into r's word vectors, so they stop being valid once r is
// deleted.
VEXO_API void vexo_easy_solver_result_destroy(EasySolverResult* r) { delete r; }
