/* Solver results and the library's constant strings. A result comes from a
 * solver wrapper's search and belongs to the caller until
 * vexo_easy_solver_result_destroy; it serves the easy, exhaustive and Kiln
 * solvers alike. Errors are C++ exceptions: a bad index raises
 * std::out_of_range, a model that does not fit a result's words
 * std::invalid_argument. A pure C caller cannot catch them. */
#ifndef VEXO_C_SOLVER_H
#define VEXO_C_SOLVER_H

#include "vexo/c/common.h"

/* A search parameter: key and value texts. A parameter array ends with a
 * pair whose key is NULL; the texts stay the caller's. */
#ifdef __cplusplus
#include "vexo/key_value.hpp"
typedef vexo::KeyValue vexo_key_value;
#else
typedef struct vexo_key_value {
  const char* key;
  const char* value;
} vexo_key_value;
#endif

/* The easy solver: a multi-threaded local search over a model, run by the
 * plug-in libquicksolve_cppint.so from the core library's directory. */
typedef struct EasySolverWrapper EasySolverWrapper;
/* Copies the model; loading the plug-in can fail ("EasySolver: failed to
 * load ..."). */
VEXO_API EasySolverWrapper* vexo_easy_solver_wrapper_create(const ModelImpl* m);
/* Runs one search. params may be NULL. Keys: "time_limit" (seconds, default
 * "10.0"; "0" means none), "target_energy" (stop at or below it),
 * "topk_sols" (list the best k distinct solutions), "best_energy_sols"
 * (list distinct solutions of the best energy, at most the value; "0" or ""
 * for all), "thread_count" (kept for later searches), "base_time" (restart
 * unit, default "0.1"), "enable_default_callback" ("1" or "true": print a
 * "TTS = ... Energy = ..." line for every new best). Unknown keys are
 * ignored; a value that is not a number raises std::invalid_argument or
 * std::out_of_range, and so does a "time_limit" or "base_time" that is not
 * a finite number. Threads the system refuses to start raise
 * std::system_error naming "thread_count". */
VEXO_API EasySolverResult* vexo_easy_solver_wrapper_search(EasySolverWrapper* w, const vexo_key_value* params);
/* NULL does nothing. */
VEXO_API void vexo_easy_solver_wrapper_destroy(EasySolverWrapper* w);
/* The variant of the easy-solver build the core uses: always "cppint". */
VEXO_API const char* vexo_expr_solver_type(const ExprImpl* e);

/* The exhaustive solver: every assignment of the model, enumerated by the
 * plug-in libfullscan_cppint.so from the core library's directory. It runs
 * each model in the narrowest fixed width that holds every energy exactly
 * (on CPU threads, and on CUDA devices for more than 16 variables), else in
 * unbounded integers on CPU threads; the result's "search_bits" pair gives
 * the width (32, 64, 128, or 0 for unbounded). */
typedef struct ExhaustiveWrapper ExhaustiveWrapper;
/* Copies the model, then loads the plug-in and creates its solver. */
VEXO_API ExhaustiveWrapper* vexo_exhaustive_wrapper_create(const ModelImpl* m);
/* Runs one search; params may be NULL and go to the plug-in unchanged.
 * Keys: "target_energy" (stop once the best is at or below it),
 * "topk_sols" (list the k best; "0" or "-1" for all), "best_energy_sols"
 * (list every solution of the best energy, whatever the value), "all_sols"
 * ("1" or "true": list all), "verbose" and "enable_default_callback" ("1"
 * or "true": progress lines and a "TTS = ... Energy = ..." line per new
 * best). Any other key raises std::runtime_error. One search at a time per
 * wrapper: two concurrent searches on one wrapper are not supported. */
VEXO_API EasySolverResult* vexo_exhaustive_wrapper_search(ExhaustiveWrapper* w, const vexo_key_value* params);
/* NULL does nothing. */
VEXO_API void vexo_exhaustive_wrapper_destroy(ExhaustiveWrapper* w);

/* The Kiln solver: a search on CUDA devices with a CPU search beside it (GPU
 * mode) or the multi-threaded CPU search alone (CPU mode), run by the
 * plug-in libkiln_cppint.so from the core library's directory. */
typedef struct KilnWrapper KilnWrapper;
/* Progress reports as new solutions, owned by the callback (free them with
 * vexo_sol_destroy). event: 0 search start, 1 new best solution, 2 timer
 * tick (a tick may carry no words: the solution's words are then zero and
 * its energy the reported one). After event 0 a result above 0 starts
 * ticks at that interval in seconds; after event 2 a result above 0 is the
 * new interval, 0 stops the ticks, a negative one keeps the interval. The
 * callback may run on the plug-in's threads. */
typedef double (*KilnSolutionCallback)(void* context, SolImpl* sol, int32_t event);
/* Copies the model. gpu > 0 demands GPU mode on that many devices and fails
 * with std::runtime_error without a usable GPU or with fewer devices; gpu
 * < 0 takes GPU mode on all devices when a GPU is usable, CPU mode
 * otherwise; gpu = 0 is CPU mode. Loading the plug-in can fail
 * ("KilnSolver: failed to load ..."). */
VEXO_API KilnWrapper* vexo_kiln_wrapper_create(const ModelImpl* m, int32_t gpu);
/* For the reports of later searches; callback NULL for none. */
VEXO_API void vexo_kiln_wrapper_set_callback(KilnWrapper* w, KilnSolutionCallback callback, void* context);
/* Runs one search. params may be NULL; the plug-in applies its defaults.
 * The result's pairs start with "run_time" and "mode" ("GPU" or "CPU"). */
VEXO_API EasySolverResult* vexo_kiln_wrapper_search(KilnWrapper* w, const vexo_key_value* params);
/* Hands W solution words to the solver as a hint for its searches. */
VEXO_API void vexo_kiln_wrapper_hint(KilnWrapper* w, const uint64_t* words);
/* NULL does nothing. */
VEXO_API void vexo_kiln_wrapper_destroy(KilnWrapper* w);

/* Energy of the best solution, written by the out-parameter rule. */
VEXO_API void vexo_easy_solver_result_energy(const EasySolverResult* r, vexo_abi_bigint* out);
/* Time to solution in seconds, as the plug-in reported it. */
VEXO_API double vexo_easy_solver_result_tts(const EasySolverResult* r);
/* Lent pointer to the best solution's first word; NULL when it holds none
 * (no variables, or the words were handed out). */
VEXO_API const uint64_t* vexo_easy_solver_result_bits(const EasySolverResult* r);
/* Solutions the plug-in listed (top-k or best-energy), in list order. */
VEXO_API uint64_t vexo_easy_solver_result_topk_count(const EasySolverResult* r);
VEXO_API void vexo_easy_solver_result_topk_energy(const EasySolverResult* r, uint64_t i, vexo_abi_bigint* out);
VEXO_API double vexo_easy_solver_result_topk_tts(const EasySolverResult* r, uint64_t i);
VEXO_API const uint64_t* vexo_easy_solver_result_topk_bits(const EasySolverResult* r, uint64_t i);
/* Information pairs: "run_time", ["mode"], the plug-in's pairs, then "os",
 * "cpu", "gpu", "ram". Texts are lent until the result is destroyed. */
VEXO_API uint64_t vexo_easy_solver_result_info_count(const EasySolverResult* r);
VEXO_API const char* vexo_easy_solver_result_info_key(const EasySolverResult* r, uint64_t i);
VEXO_API const char* vexo_easy_solver_result_info_value(const EasySolverResult* r, uint64_t i);
/* A new solution over a copy of the model (the one the wrapper was created
 * over) that takes the words over: afterwards the result holds no words for
 * that solution. Energy (valid) and time come from the result. A model of
 * another variable count, or a bit set past the searched count, raises
 * std::invalid_argument and the result keeps its words. */
VEXO_API SolImpl* vexo_easy_solver_result_to_sol(EasySolverResult* r, const ModelImpl* m);
VEXO_API SolImpl* vexo_easy_solver_result_topk_to_sol(EasySolverResult* r, uint64_t i, const ModelImpl* m);
/* NULL does nothing. */
VEXO_API void vexo_easy_solver_result_destroy(EasySolverResult* r);

/* Build and host constants by key: "compilation_date", "version",
 * "cpu_name", "cpu_threads", "total_ram", "hostname"; any other key, or
 * NULL, gives "Invalid string parameter". The text lives in a per-thread
 * buffer until this thread's next call. */
VEXO_API const char* vexo_const_str(const char* key);

#ifdef __cplusplus
#include <vector>
/* Exchange the words with the caller's vector: the caller receives them
 * without copying, the result keeps what the vector held. The caller must
 * use the same C++ standard library as the core. */
VEXO_API void vexo_easy_solver_result_steal_bits(EasySolverResult* r, std::vector<uint64_t>* v);
VEXO_API void vexo_easy_solver_result_steal_topk_bits(EasySolverResult* r, uint64_t i, std::vector<uint64_t>* v);
#endif

#endif
