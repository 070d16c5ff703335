// EasySolverResult, the result of every solver search (easy, exhaustive,
// Kiln): the best solution with its energy and time to solution, the
// plug-in's listed solutions in list order, and information pairs. The word
// buffers are handed to the caller without copying (steal, to-sol), so a
// result changes after its search only by giving words up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_api.hpp"
#include "vexo/c/common.h"
#include "vexo/energy.hpp"

class VEXO_BINDING_API EasySolverResult {
 public:
  struct TopkEntry {
    vexo::energy_t energy;
    double tts = 0.0;
    std::vector<uint64_t> words;
  };

  // One information pair; key and value are the result's own strdup'd copies,
  // so the pair is move-only (a copy would free them twice).
  class KV {
   public:
    KV(const char* key, const std::string& value);
    KV(KV&& other) noexcept;
    KV& operator=(KV&& other) noexcept;
    KV(const KV&) = delete;
    KV& operator=(const KV&) = delete;
    ~KV();
    const char* key() const { return key_; }
    const char* value() const { return value_; }

   private:
    char* key_;
    char* value_;
  };

  vexo::energy_t energy;
  double tts = 0.0;
  // Number of variables of the model that was searched: the words (best and
  // entries) hold that many bits, and only a model of that size takes them.
  uint32_t var_count = 0;
  std::vector<uint64_t> words;
  std::vector<TopkEntry> topk;
  std::vector<KV> info;

  void add_info(const char* key, const std::string& value);
  // "os", "cpu", "gpu", "ram", gathered afresh.
  void add_system_info();

  // Index-checked access for the C accessors: std::out_of_range naming
  // `function` when i is not below the count.
  const TopkEntry& topk_at(uint64_t i, const char* function) const;
  TopkEntry& topk_at(uint64_t i, const char* function);
  const KV& info_at(uint64_t i, const char* function) const;

  // Exchanges the best solution's words with the caller's vector.
  void steal_bits(std::vector<uint64_t>* caller);
  void steal_topk_bits(uint64_t i, std::vector<uint64_t>* caller);

  // A new solution over a copy of `model` that takes the words over, with the
  // energy (marked valid) and time of the best solution or of entry i. The
  // model must have var_count variables and the words no bit at or past
  // var_count: a wrong model, stray bits or words already handed out throw
  // std::invalid_argument and the result keeps its words.
  SolImpl* to_sol(const ModelImpl& model);
  SolImpl* topk_to_sol(uint64_t i, const ModelImpl& model);
};
