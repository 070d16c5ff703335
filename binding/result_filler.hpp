// ResultFiller, the common procedure by which a wrapper turns a plug-in
// search into an EasySolverResult: best solution, list entries in order,
// "run_time", ["mode"], the plug-in's pairs, then the host pairs. The
// plug-in's solution list and information array are released through the
// plug-in on every path, errors included.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/binding_api.hpp"
#include "binding/easy_solver_result.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/key_value.hpp"
#include "vexo/kiln_sol_abi.hpp"

namespace vexo {

// A search's solution list (null for none) and the plug-in entries that
// count and release it.
struct PluginSolutionList {
  void* list = nullptr;
  uint64_t (*count)(void* list) = nullptr;
  void (*destroy)(void* list) = nullptr;
};

// The plug-in's optional information entries and the solver they ask about.
struct PluginInfoSource {
  void* solver = nullptr;
  KeyValue* (*get_info)(void* solver) = nullptr;
  void (*free_info)(KeyValue* info) = nullptr;
};

class VEXO_BINDING_API ResultFiller {
 public:
  // Takes charge of the list at once, before anything that may throw.
  explicit ResultFiller(PluginSolutionList list);
  ResultFiller(const ResultFiller&) = delete;
  ResultFiller& operator=(const ResultFiller&) = delete;
  ~ResultFiller();

  // n is the searched model's variable count, which the words' bits follow.
  void set_best(uint32_t n, const abi_bigint& energy, double tts, const uint64_t* words, uint32_t word_count);
  // Number of list entries (0 without a list).
  uint64_t list_count() const;
  void* list() const { return list_.list.list; }
  void add_entry(const abi_bigint& energy, double tts, const uint64_t* words, uint32_t word_count);
  // Releases the list through the plug-in (also when it had no entries).
  void destroy_list();
  // "run_time" with six decimals.
  void add_run_time(double seconds);
  void add_info(const char* key, const char* value);
  // The plug-in's pairs in order, when it has a get-info entry; the array
  // goes back to free-info when the plug-in has one.
  void add_plugin_info(const PluginInfoSource& source);
  // Appends the host pairs and hands the result over.
  EasySolverResult* finish();

 private:
  struct ListGuard {
    PluginSolutionList list;
    ~ListGuard();
  };
  ListGuard list_;
  std::unique_ptr<EasySolverResult> result_;
};

// Fills a result from a five-cell record (easy solver, exhaustive solver),
// reading each list entry into a fresh record of the same kind.
template <class Record>
EasySolverResult* fill_five_cell_result(const Record& best, PluginSolutionList list,
                                        void (*list_get)(void*, uint64_t, Record*), double run_time,
                                        const PluginInfoSource& info) {
  ResultFiller filler(list);
  const uint32_t n = *best.var_count;
  const uint32_t w = *best.word_count;
  filler.set_best(n, *best.energy, *best.tts, best.words, w);
  const uint64_t count = filler.list_count();
  for (uint64_t i = 0; i < count; ++i) {
    Record entry(n);
    list_get(filler.list(), i, &entry);
    filler.add_entry(*entry.energy, *entry.tts, entry.words, w);
  }
  filler.destroy_list();
  filler.add_run_time(run_time);
  filler.add_plugin_info(info);
  return filler.finish();
}

// Fills a result from a Kiln record; `mode` ("GPU" or "CPU") follows
// "run_time". n is the model's variable count, passed to list get.
VEXO_BINDING_API EasySolverResult* fill_kiln_result(const KilnSolABI& best, uint32_t n, PluginSolutionList list,
                                                    void (*list_get)(void*, uint64_t, KilnSolABI*, uint32_t),
                                                    double run_time, const char* mode,
                                                    const PluginInfoSource& info);

}  // namespace vexo
