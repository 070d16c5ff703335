// The cppint build's records: the Kiln out-record with its energy as an
// abi_bigint (the plug-in frees the limbs it replaces, the caller the final
// ones), the solution list with unbounded energies, and the copies that
// widen an engine's record or list into them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "solvers/vexo_kiln/kiln_out_record.hpp"
#include "solvers/vexo_kiln/kiln_sol_list.hpp"
#include "solvers/vexo_kiln/power_best_sols.hpp"
#include "solvers/vexo_kiln/power_sol.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/energy.hpp"
#include "vexo/narrowed_model.hpp"
#include "vexo/solution_words.hpp"

namespace vexo::kiln {

using WideOutRecord = KilnOutRecord<abi_bigint>;
using WideSolList = KilnSolList<energy_t>;

static_assert(sizeof(WideOutRecord) == 40);
static_assert(offsetof(WideOutRecord, words) == 16);
static_assert(offsetof(WideOutRecord, tts) == 24);
static_assert(offsetof(WideOutRecord, word_count) == 32);

// The exact value of an engine's energy.
template <class W>
energy_t widened(const W& e) {
  if constexpr (std::is_same_v<W, energy_t>) {
    return e;
  } else {
    return widen_integer<W>(e);
  }
}

template <class W>
void write_wide_out(const detail::PowerSol<W>& sol, WideOutRecord& out) {
  write_out(widened(sol.energy), sol.tts, sol.words, sol.var_count, out);
}

// The lists of the engines, in their order, with exact energies; null
// stays null.
template <class W>
std::unique_ptr<WideSolList> widened_list(const PowerBestSols<W>* list) {
  if (list == nullptr) return nullptr;
  auto out = std::make_unique<WideSolList>();
  for (auto& e : list->entries()) out->entries.push_back({widened(e.energy), e.tts, std::move(e.bits)});
  return out;
}

template <class W>
std::unique_ptr<WideSolList> widened_list(const KilnSolList<W>* list) {
  if (list == nullptr) return nullptr;
  auto out = std::make_unique<WideSolList>();
  out->entries.reserve(list->entries.size());
  for (const auto& e : list->entries) out->entries.push_back({widened(e.energy), e.tts, e.words});
  return out;
}

}  // namespace vexo::kiln
