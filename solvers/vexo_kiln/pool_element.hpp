// PoolElement, one solution kept in a Kiln pool (top pool or phase slot):
// the result record's fields and an owned copy of its words; and PoolHead,
// the few fields of a pool's first element that the progress printers read
// without the pool's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "solvers/vexo_kiln/ga_type.hpp"
#include "solvers/vexo_kiln/result_view.hpp"

namespace vexo::kiln {

template <class E>
struct PoolElement {
  uint32_t phase = 0;
  uint64_t id = 0;
  double time = 0.0;
  uint64_t aux = 0;
  E energy{};
  std::vector<uint64_t> bits;
  uint32_t popcount = 0;
  GAType ga_type = GAType::Init;
  uint32_t mode = 0;
  uint8_t half = 0;

  static PoolElement from(const ResultView<E>& r, uint32_t words) {
    const DeviceToHostAttr<E>& a = r.record;
    return PoolElement{a.phase,    a.id,      a.time, a.aux, a.energy, std::vector<uint64_t>(r.words, r.words + words),
                       a.popcount, a.ga_type, a.mode, a.half};
  }
};

template <class E>
struct PoolHead {
  bool present = false;
  E energy{};
  GAType ga_type = GAType::Void;
  uint8_t half = 0;
  double time = 0.0;
};

}  // namespace vexo::kiln
