// Result filling shared by the three wrappers. Two guards carry the
// plug-in's allocations: the list guard destroys the solution list if
// anything throws before it is released in order, and an information guard
// hands the info array back to free-info whatever happens while its texts
// are copied.
#include "binding/result_filler.hpp"

#include "binding/number_text.hpp"
#include "vexo/abi_bigint.hpp"

namespace vexo {

// The guard's destructor only destroys a list that has not been released yet; destroy_list clears
// the pointer before destroying, so a list released in order is never destroyed a second time
// here.
ResultFiller::ListGuard::~ListGuard() {
  if (list.list != nullptr) list.destroy(list.list);
}

// list_ is declared before result_, so the guard is built first; if allocating the result throws,
// the already built guard still destroys the plug-in's list.
ResultFiller::ResultFiller(PluginSolutionList list) : list_{list}, result_(std::make_unique<EasySolverResult>()) {}

ResultFiller::~ResultFiller() = default;

void ResultFiller::set_best(uint32_t n, const abi_bigint& energy, double tts, const uint64_t* words,
                            uint32_t word_count) {
  result_->var_count = n;
  result_->energy = to_energy(energy);
  result_->tts = tts;
  // Copies exactly word_count words from the plug-in's buffer, so the result owns its bits and
  // does not depend on the plug-in's record.
  result_->words.assign(words, words + word_count);
}

uint64_t ResultFiller::list_count() const {
  // Without a list the count entry is never called, so it may be null in that case.
  return list_.list.list != nullptr ? list_.list.count(list_.list.list) : 0;
}

void ResultFiller::add_entry(const abi_bigint& energy, double tts, const uint64_t* words, uint32_t word_count) {
  EasySolverResult::TopkEntry entry;
  entry.energy = to_energy(energy);
  entry.tts = tts;
  entry.words.assign(words, words + word_count);
  result_->topk.push_back(std::move(entry));
}

void ResultFiller::destroy_list() {
  void* list = list_.list.list;
  list_.list.list = nullptr;
  // The pointer is read and cleared before destroy runs, so even a throwing destroy leaves nothing
  // for the guard to destroy again.
  if (list != nullptr) list_.list.destroy(list);
}

void ResultFiller::add_run_time(double seconds) { result_->add_info("run_time", format_fixed(seconds, 6)); }

void ResultFiller::add_info(const char* key, const char* value) { result_->add_info(key, value); }

void ResultFiller::add_plugin_info(const PluginInfoSource& source) {
  if (source.get_info == nullptr) return;
  KeyValue* info = source.get_info(source.solver);
  if (info == nullptr) return;
  // The guard is built only after get_info has returned a non-null array, so free_info never
  // receives null from here; without a free_info entry the array is left as it is.
  struct InfoGuard {
    KeyValue* info;
    void (*free_info)(KeyValue*);
    ~InfoGuard() {
      if (free_info != nullptr) free_info(info);
    }
  } guard{info, source.free_info};
  // Reads pairs until the first null key; a null value is stored as an empty text.
  for (const KeyValue* p = info; p->key != nullptr; ++p) result_->add_info(p->key, p->value != nullptr ? p->value : "");
}

EasySolverResult* ResultFiller::finish() {
  // The host pairs go in last, after every pair added so far; release hands the result to the
  // caller.
  result_->add_system_info();
  return result_.release();
}

EasySolverResult* fill_kiln_result(const KilnSolABI& best, uint32_t n, PluginSolutionList list,
                                   void (*list_get)(void*, uint64_t, KilnSolABI*, uint32_t), double run_time,
                                   const char* mode, const PluginInfoSource& info) {
  ResultFiller filler(list);
  const uint32_t w = best.word_count;
  filler.set_best(n, best.energy, best.tts, best.words, w);
  const uint64_t count = filler.list_count();
  // Each entry is read into a fresh record sized by the best record's word count, and the same
  // count is used for every entry's words.
  for (uint64_t i = 0; i < count; ++i) {
    KilnSolABI entry(w);
    list_get(filler.list(), i, &entry, n);
    filler.add_entry(entry.energy, entry.tts, entry.words, w);
  }
  // The list is released before the info pairs are gathered, so it is already gone if gathering
  // them throws.
  filler.destroy_list();
  filler.add_run_time(run_time);
  filler.add_info("mode", mode);
  filler.add_plugin_info(info);
  return filler.finish();
}

}  // namespace vexo
