// ResultView: one device result as the pools read it, the record and its
// words, wherever they are held (the page-locked buffers of a result ring's
// host side, or a test's own).
#pragma once

#include <cstdint>

#include "solvers/vexo_kiln/device_to_host_attr.hpp"

namespace vexo::kiln {

template <class E>
struct ResultView {
  const DeviceToHostAttr<E>& record;
  const uint64_t* words;
};

}  // namespace vexo::kiln
