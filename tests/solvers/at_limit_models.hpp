// Models at the limit of a fixed-width build: the energy range bound
// (constant plus the negative, plus the positive coefficients) touches the
// bottom or the top of E, so every energy fits, while x0 carries the largest
// coefficient C holds, 2^(bits of C - 1). Where C is as wide as E, x0's flip
// gain is then 2^(bits-1) in one direction and wraps. Around it: three y's
// that only pay when all are set (3 each, -10 together: two uphill flips
// before the last one pays) and six z's that each want to be 1. A search
// whose descent follows a wrapped gain flips x0 forever and never gets the
// y's over their hill.
#pragma once

#include <string>
#include <vector>

#include "model_fixture.hpp"

namespace vexo::testing_support {

struct AtLimitCase {
  std::string name;
  RawModel model;
};

template <class C, class E>
std::vector<AtLimitCase> at_limit_models() {
  const energy_t a = energy_t(1) << (width_bits<C>() - 1);
  const energy_t bottom = -(energy_t(1) << (width_bits<E>() - 1));
  const energy_t top = -bottom - 1;
  const uint32_t x0 = 0;
  const uint32_t z0 = 4;
  const uint32_t z1 = 5;
  using Term = RawModel::Term;
  // The at-limit terms of each case, then where its range bound lies.
  struct Shape {
    const char* name;
    std::vector<Term> linear, quadratic, cubic;
    bool at_top;
  };
  const std::vector<Shape> shapes = {
      {"-a x0, at the bottom (x0 ends at 1)", {{{x0}, -a}}, {}, {}, false},
      {"-a x0, at the top (x0 ends at 1)", {{{x0}, -a}}, {}, {}, true},
      {"(a-1) x0 + x0 z0, at the bottom (x0 ends at 0)", {{{x0}, a - 1}}, {{{x0, z0}, 1}}, {}, false},
      {"(a-1) x0 + x0 z0, at the top (x0 ends at 0)", {{{x0}, a - 1}}, {{{x0, z0}, 1}}, {}, true},
      {"-a x0 z0, at the top (x0 ends at 1)", {}, {{{x0, z0}, -a}}, {}, true},
      {"-a ~x0 z0 z1, at the bottom (x0 ends at 0)", {}, {}, {{{x0 | kNegatedBit, z0, z1}, -a}}, false},
  };
  std::vector<AtLimitCase> out;
  for (const Shape& shape : shapes) {
    RawModel m;
    m.n = 10;
    m.tables.resize(3);
    m.tables[0] = shape.linear;
    m.tables[1] = shape.quadratic;
    m.tables[2] = shape.cubic;
    for (uint32_t y = 1; y <= 3; ++y) m.tables[0].push_back({{y}, 3});
    m.tables[2].push_back({{1, 2, 3}, -10});
    for (uint32_t z = 4; z < 10; ++z) m.tables[0].push_back({{z | kNegatedBit}, 5});
    energy_t negative = 0, positive = 0;
    for (const auto& table : m.tables) {
      for (const Term& t : table) (t.coeff < 0 ? negative : positive) += t.coeff;
    }
    m.constant = shape.at_top ? top - positive : bottom - negative;
    out.push_back({shape.name, std::move(m)});
  }
  return out;
}

}  // namespace vexo::testing_support
