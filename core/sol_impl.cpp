// Solutions: bit access by id through the model's index map, the cached
// energy and its validity flag, copying between solutions with different
// models (checked before any write), taking the words out, and the text form.
#include "core/sol_impl.hpp"

#include <stdexcept>

#include "core/checked_index.hpp"
#include "core/evaluation.hpp"
#include "core/expr_impl.hpp"
#include "core/simplify.hpp"
#include "core/var_set.hpp"

namespace {

// Rounds up to whole 64-bit words: 64 variables need 1 word, 65 need 2, and an empty model needs
// none.
size_t word_count(uint64_t n) { return static_cast<size_t>((n + 63) / 64); }

}  // namespace

SolImpl::SolImpl(const ModelImpl& m)
    : model(m), words(word_count(m.var_count()), 0), energy_valid(true), tts(-1.0) {
  // The member model and words are used here; both are declared, and so initialised, before
  // energy_value. This is why the flag can start out valid.
  energy_value = vexo::model_energy(model, words.data());
}

SolImpl::SolImpl(ModelImpl m, std::vector<uint64_t>&& words, vexo::energy_t energy, double tts)
    : model(std::move(m)), words(std::move(words)), energy_value(std::move(energy)), energy_valid(true), tts(tts) {}

std::unique_ptr<SolImpl> SolImpl::from_expr(const ExprImpl& e) {
  const ModelImpl m(vexo::expr_simplify_as_binary(e));
  return std::make_unique<SolImpl>(m);
}

void SolImpl::require_words(const char* op) const {
  // After steal_bits the vector is empty, so this throws for any non-empty model. With zero
  // variables it never throws.
  if (words.size() < word_count(model.var_count())) {
    throw std::runtime_error(std::string(op) + ": solution holds no words (they were taken)");
  }
}

uint32_t SolImpl::index_of(const char* op, uint32_t id) const {
  const uint32_t* index = model.find_index(id);
  if (index == nullptr) {
    // Only the id bits are printed, so a negated id reports the same index as its plain variable.
    throw std::runtime_error(std::string(op) + ": variable not in model (index=" +
                             std::to_string(id & VarSet::kIdMask) + ")");
  }
  return *index;
}

// The model check runs before the words check, so an unknown variable is reported even when the
// words were taken.
int SolImpl::get(uint32_t id) const {
  const uint32_t i = index_of("Sol::get", id);
  require_words("Sol::get");
  // Model index i is bit i&63 of word i>>6; for example, i = 70 reads bit 6 of word 1.
  const int bit = static_cast<int>((words[i >> 6] >> (i & 63)) & 1);
  return (id & VarSet::kNegBit) != 0 ? 1 - bit : bit;
}

void SolImpl::set(uint32_t id, int value) {
  const uint32_t i = index_of("Sol::set", id);
  require_words("Sol::set");
  const bool one = (id & VarSet::kNegBit) != 0 ? value != 1 : value != 0;
  const uint64_t mask = uint64_t{1} << (i & 63);
  if (one) {
    words[i >> 6] |= mask;
  } else {
    words[i >> 6] &= ~mask;
  }
  // The flag is cleared even when the stored bit did not change.
  energy_valid = false;
}

void SolImpl::set_from_sol(const SolImpl& src) {
  src.require_words("Sol::set_from_sol (source)");
  // An empty source returns before this solution's own words are checked.
  if (src.model.var_count() == 0) return;
  require_words("Sol::set_from_sol");
  // This pass only validates every id. The writes in the next loop can then no longer fail
  // halfway.
  for (uint32_t id : src.model.vars) index_of("Sol::set", id);
  for (uint32_t id : src.model.vars) set(id, src.get(id));
}

// Ignores the cached value and leaves both it and the flag untouched.
vexo::energy_t SolImpl::raw_compute_energy() const {
  require_words("Sol::comp_energy");
  return vexo::model_energy(model, words.data());
}

const vexo::energy_t& SolImpl::energy() const {
  if (!energy_valid) {
    throw std::runtime_error(
        "Sol::energy(): energy is invalid (variable changed after last computation). Call comp_energy() first.");
  }
  return energy_value;
}

const vexo::energy_t& SolImpl::compute_energy() {
  if (!energy_valid) {
    energy_value = raw_compute_energy();
    energy_valid = true;
  }
  return energy_value;
}

void SolImpl::set_energy(const vexo::energy_t& value) {
  // Marks the value valid without comparing it with the words.
  energy_value = value;
  energy_valid = true;
}

vexo::energy_t SolImpl::eval_expr(const ExprImpl& e) const {
  require_words("Sol::eval_expr");
  return vexo::expr_eval_with_model(e, model, words.data());
}

void SolImpl::steal_bits(std::vector<uint64_t>* out) {
  require_words("Sol::steal_bits");
  *out = std::move(words);
  // Swapping with a fresh vector leaves words empty whatever state the move left behind.
  std::vector<uint64_t>().swap(words);
}

uint32_t SolImpl::model_var(uint64_t i) const {
  return model.vars[vexo::checked_index("vexo_sol_model_var", i, model.var_count())];
}

std::string SolImpl::str() const {
  require_words("Sol::str");
  // Reads energy_value directly, so a stale energy is printed without error.
  std::string text = energy_value.str();
  text += ":{";
  VarSet& registry = VarSet::instance();
  for (uint64_t i = 0; i < model.vars.size(); ++i) {
    if (i > 0) text += ',';
    text += '{';
    text += registry.var_str(model.vars[i]);  // copied before the next lookup reuses the buffer
    text += ',';
    text += ((words[i >> 6] >> (i & 63)) & 1) != 0 ? '1' : '0';
    text += '}';
  }
  text += '}';
  return text;
}
