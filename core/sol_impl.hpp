// A solution: one 0/1 assignment over its own copy of a model, as ceil(n/64)
// words (model index i is bit i%64 of word i/64), with the energy, a flag
// that says whether the energy still belongs to the words, and a time to
// solution. Variables are addressed by id; bit 31 inverts reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model_impl.hpp"
#include "vexo/energy.hpp"

struct ExprImpl;

class SolImpl {
 public:
  // All-zero words; the energy is the model energy of that assignment.
  explicit SolImpl(const ModelImpl& m);
  // Assembled by the solver binding: the words are taken over, the energy
  // is marked valid.
  SolImpl(ModelImpl m, std::vector<uint64_t>&& words, vexo::energy_t energy, double tts);
  SolImpl(const SolImpl&) = default;

  // Simplifies e under binary rules, builds its model and a solution over
  // it; the intermediate expression and model are released.
  static std::unique_ptr<SolImpl> from_expr(const ExprImpl& e);

  int get(uint32_t id) const;
  // A plain id stores 1 unless value is 0, a negated id stores 1 unless
  // value is 1. Always invalidates the energy.
  void set(uint32_t id, int value);
  // Writes every variable of src's model into this solution. All ids are
  // checked first, so a failure writes nothing.
  void set_from_sol(const SolImpl& src);

  vexo::energy_t raw_compute_energy() const;
  const vexo::energy_t& energy() const;  // throws when not valid
  // Recomputes only when the energy is not valid.
  const vexo::energy_t& compute_energy();
  void set_energy(const vexo::energy_t& value);
  vexo::energy_t eval_expr(const ExprImpl& e) const;

  // Moves the words into *out (releasing what it held) and leaves none here.
  void steal_bits(std::vector<uint64_t>* out);
  // Lent pointer to the first word, null when there are none.
  const uint64_t* bits() const { return words.empty() ? nullptr : words.data(); }
  uint32_t model_var(uint64_t i) const;
  // "energy:{{name,bit},...}", energy printed whether valid or not.
  std::string str() const;

  ModelImpl model;
  std::vector<uint64_t> words;
  vexo::energy_t energy_value;
  bool energy_valid;
  double tts;

 private:
  // Operations that read or write words refuse a solution whose words were
  // taken (fewer than ceil(n/64) left).
  void require_words(const char* op) const;
  uint32_t index_of(const char* op, uint32_t id) const;
};
