// NarrowedParams: the caller's parameter array as a Kiln engine of width W
// in the cppint build receives it. Every "target_energy" value is read as
// the unbounded build reads it (a decimal integer; any other text is refused
// naming the key), clamped to the model's energy range by
// NarrowedEnergyTraits and handed on as the decimal text of that W value,
// which the engine's own reader takes exactly. Other pairs pass unchanged.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "vexo/int_traits.hpp"
#include "vexo/key_value.hpp"
#include "vexo/narrowed_energy_traits.hpp"

namespace vexo::kiln {

template <class W>
class NarrowedParams {
 public:
  // The array and its texts must outlive this object.
  NarrowedParams(const KeyValue* params, const NarrowedEnergyTraits<W>& traits) : given_(params) {
    if (params == nullptr) return;
    for (const KeyValue* p = params; p->key != nullptr; ++p) {
      if (std::string(p->key) == "target_energy") {
        texts_.push_back(
            IntTraits<W>::to_string(traits.parse_target("KilnSolver", p->value != nullptr ? p->value : "")));
        pairs_.push_back({p->key, texts_.back().c_str()});
      } else {
        pairs_.push_back(*p);
      }
    }
    pairs_.push_back({nullptr, nullptr});
  }

  NarrowedParams(const NarrowedParams&) = delete;
  NarrowedParams& operator=(const NarrowedParams&) = delete;

  // Null when the caller passed null.
  const KeyValue* get() const { return given_ == nullptr ? nullptr : pairs_.data(); }

 private:
  const KeyValue* given_;
  std::deque<std::string> texts_;  // stable addresses for the pairs below
  std::vector<KeyValue> pairs_;
};

}  // namespace vexo::kiln
