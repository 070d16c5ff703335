// Test helpers for passing numbers through the C carrier: Num owns a
// carrier for the length of a call, and the read_* helpers collect numbers
// that C calls write by the out-parameter rule, freeing their limbs.
#pragma once

#include <cstdlib>

#include "vexo/abi_bigint.hpp"
#include "vexo/vexo.h"

namespace vexo_test {

class Num {
 public:
  Num(long long v) : rec_(vexo::energy_t(v)) {}  // NOLINT: implicit on purpose
  Num(const vexo::energy_t& v) : rec_(v) {}      // NOLINT
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;
  ~Num() { std::free(rec_.limbs); }
  const vexo_abi_bigint* p() const { return &rec_; }

 private:
  vexo::abi_bigint rec_;
};

inline vexo::energy_t take(vexo_abi_bigint& out) {
  vexo::energy_t v = vexo::to_energy(out);
  std::free(out.limbs);
  out = vexo_abi_bigint();
  return v;
}

inline vexo::energy_t term_coeff(const TermImpl* t) {
  vexo_abi_bigint out;
  vexo_term_coeff(t, &out);
  return take(out);
}

inline vexo::energy_t expr_constant(const ExprImpl* e) {
  vexo_abi_bigint out;
  vexo_expr_constant(e, &out);
  return take(out);
}

inline vexo::energy_t pow2(unsigned k) { return vexo::energy_t(1) << k; }

}  // namespace vexo_test
