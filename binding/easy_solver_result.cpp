// Solver result storage, checked index access and the word hand-overs. The
// steal calls swap (the result keeps what the caller's vector held); to-sol
// moves the words into the new solution and leaves the result without them.
#include "binding/easy_solver_result.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "binding/host_info.hpp"
#include "core/sol_impl.hpp"
#include "vexo/solution_words.hpp"

namespace {

char* copy_text(const char* text) {
  char* copy = strdup(text);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

[[noreturn]] void throw_index(const char* function, uint64_t i, size_t count) {
  throw std::out_of_range(std::string(function) + ": index " + std::to_string(i) + " out of range (count " +
                          std::to_string(count) + ")");
}

}  // namespace

EasySolverResult::KV::KV(const char* key, const std::string& value) : key_(copy_text(key)), value_(nullptr) {
  try {
    value_ = copy_text(value.c_str());
  } catch (...) {
    std::free(key_);
    throw;
  }
}

EasySolverResult::KV::KV(KV&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), value_(std::exchange(other.value_, nullptr)) {}

EasySolverResult::KV& EasySolverResult::KV::operator=(KV&& other) noexcept {
  std::swap(key_, other.key_);
  std::swap(value_, other.value_);
  return *this;
}

EasySolverResult::KV::~KV() {
  std::free(key_);
  std::free(value_);
}

void EasySolverResult::add_info(const char* key, const std::string& value) { info.emplace_back(key, value); }

void EasySolverResult::add_system_info() {
  add_info("os", vexo::get_os_name());
  add_info("cpu", vexo::get_cpu_info());
  add_info("gpu", vexo::get_gpu_info());
  add_info("ram", vexo::get_total_ram());
}

const EasySolverResult::TopkEntry& EasySolverResult::topk_at(uint64_t i, const char* function) const {
  if (i >= topk.size()) throw_index(function, i, topk.size());
  return topk[i];
}

EasySolverResult::TopkEntry& EasySolverResult::topk_at(uint64_t i, const char* function) {
  if (i >= topk.size()) throw_index(function, i, topk.size());
  return topk[i];
}

const EasySolverResult::KV& EasySolverResult::info_at(uint64_t i, const char* function) const {
  if (i >= info.size()) throw_index(function, i, info.size());
  return info[i];
}

void EasySolverResult::steal_bits(std::vector<uint64_t>* caller) { words.swap(*caller); }

void EasySolverResult::steal_topk_bits(uint64_t i, std::vector<uint64_t>* caller) {
  topk_at(i, "vexo_easy_solver_result_steal_topk_bits").words.swap(*caller);
}

namespace {

// Moves `words` into a new solution over a copy of `model`; the result is
// left with no words for it. Equal word counts are not enough: a model of
// another size would read the bits as other variables, so its variable
// count must be the searched one, and no bit may stand past that count.
SolImpl* make_sol(std::vector<uint64_t>& words, uint32_t var_count, const vexo::energy_t& energy, double tts,
                  const ModelImpl& model, const char* function) {
  if (model.var_count() != var_count)
    throw std::invalid_argument(std::string(function) + ": the result was searched over " +
                                std::to_string(var_count) + " variables but the model has " +
                                std::to_string(model.var_count()));
  const uint32_t need = vexo::solution_word_count(var_count);
  if (words.size() != need)
    throw std::invalid_argument(std::string(function) + ": the result holds " + std::to_string(words.size()) +
                                " solution words but the model needs " + std::to_string(need));
  if (var_count % 64 != 0 && (words.back() >> (var_count % 64)) != 0)
    throw std::invalid_argument(std::string(function) + ": the result sets a bit at or past variable " +
                                std::to_string(var_count));
  auto sol = std::make_unique<SolImpl>(ModelImpl(model), std::move(words), energy, tts);
  words.clear();
  return sol.release();
}

}  // namespace

SolImpl* EasySolverResult::to_sol(const ModelImpl& model) {
  return make_sol(words, var_count, energy, tts, model, "vexo_easy_solver_result_to_sol");
}

SolImpl* EasySolverResult::topk_to_sol(uint64_t i, const ModelImpl& model) {
  TopkEntry& entry = topk_at(i, "vexo_easy_solver_result_topk_to_sol");
  return make_sol(entry.words, var_count, entry.energy, entry.tts, model, "vexo_easy_solver_result_topk_to_sol");
}
