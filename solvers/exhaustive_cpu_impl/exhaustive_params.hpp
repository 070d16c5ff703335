// ExhaustiveParams: the search parameters of one exhaustive search, read
// from a key/value array. Keys compare exactly and later pairs override
// earlier ones; an unknown key fails before anything is searched. The
// build's energy traits read "target_energy" (std::stoll rules, the low bits
// kept by the 32-bit energies; a wrapping decimal reader for 128 bits; an
// unbounded decimal integer in the cppint build, clamped to the model's
// range when its search runs narrowed).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "vexo/energy_traits.hpp"
#include "vexo/key_value.hpp"
#include "vexo/number_text.hpp"
#include "vexo/throw_message_impl.hpp"

namespace vexo::exhaustive {

template <class E, class Traits = EnergyTraits<E>>
struct ExhaustiveParams {
  bool has_target = false;
  E target{};
  bool verbose = false;
  bool enable_default_callback = false;
  bool has_topk = false;
  uint64_t topk = 0;
  bool best_energy_sols = false;
  bool all_sols = false;

  // params may be null (no parameters); a null value reads as "".
  static ExhaustiveParams read(const KeyValue* params, const Traits& traits = Traits()) {
    ExhaustiveParams p;
    if (params == nullptr) return p;
    for (const KeyValue* kv = params; kv->key != nullptr; ++kv) {
      const std::string key = kv->key;
      const std::string value = kv->value != nullptr ? kv->value : "";
      if (key == "target_energy") {
        p.target = traits.parse_target("ExhaustiveSolver", value);
        p.has_target = true;
      } else if (key == "verbose") {
        p.verbose = is_true(value);
      } else if (key == "enable_default_callback") {
        p.enable_default_callback = is_true(value);
      } else if (key == "topk_sols") {
        // Widened with its sign: "-1" is a k no list ever reaches.
        p.topk = static_cast<uint64_t>(static_cast<int64_t>(vexo::parse_int(value)));
        p.has_topk = true;
      } else if (key == "best_energy_sols") {
        p.best_energy_sols = true;
      } else if (key == "all_sols") {
        p.all_sols = is_true(value);
      } else {
        throw std::runtime_error(throw_message_impl("ExhaustiveSolver: unknown parameter '", key, "'"));
      }
    }
    return p;
  }

 private:
  static bool is_true(const std::string& value) { return value == "1" || value == "true"; }
};

}  // namespace vexo::exhaustive
