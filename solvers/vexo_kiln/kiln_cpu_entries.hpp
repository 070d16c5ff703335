// The work behind the CPU entries of the Kiln plug-in that is more than a
// call: a search into the caller's out-record and the read of one list
// entry, both through a PowerSol sized for the caller's variable count,
// which must give the model's word count.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "solvers/vexo_kiln/kiln_out_record.hpp"
#include "solvers/vexo_kiln/power_solver_impl.hpp"

namespace vexo::kiln {

template <class C, class E>
PowerBestSols<E>* cpu_search(PowerSolverImpl<C, E>& solver, KilnOutRecord<E>& out, uint32_t var_count,
                             const KeyValue* params) {
  detail::PowerSol<E> record(var_count);
  std::unique_ptr<PowerBestSols<E>> list = solver.search(record, params);
  write_out(record, out);
  return list.release();
}

template <class E>
void cpu_list_get(const PowerBestSols<E>& list, uint64_t i, KilnOutRecord<E>& out, uint32_t var_count) {
  detail::PowerSol<E> record(var_count);
  list.read(i, [&](const typename PowerBestSols<E>::Entry& e) {
    if (record.word_count != list.words()) {
      throw std::invalid_argument("KilnSolver: var_count gives " + std::to_string(record.word_count) +
                                  " solution words, the list has " + std::to_string(list.words()));
    }
    record.energy = e.energy;
    record.words = e.bits;
    record.tts = e.tts;
  });
  write_out(record, out);
}

}  // namespace vexo::kiln
