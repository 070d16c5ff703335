// Test helpers for the C interface: Num owns a carrier for the length of a
// call, take, read_out and the *_coeff/_constant readers collect numbers that
// C calls write by the out-parameter rule, freeing their limbs, and Term and
// new_term make terms through the C entries.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// Runs a C out-parameter call and returns the value it wrote.
template <class F>
vexo::energy_t read_out(F&& call) {
  vexo_abi_bigint out;
  call(&out);
  return take(out);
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

struct TermDeleter {
  void operator()(TermImpl* t) const { vexo_term_destroy(t); }
};
using Term = std::unique_ptr<TermImpl, TermDeleter>;

// c times the literals in order, made by vexo_term_create and
// vexo_term_mul_var; the caller owns it.
inline TermImpl* new_term(const vexo::energy_t& c, const std::vector<uint32_t>& lits) {
  Term t(vexo_term_create(Num(c).p()));
  for (uint32_t x : lits) vexo_term_mul_var(t.get(), x);
  return t.release();
}

inline Term make_term(const vexo::energy_t& c, const std::vector<uint32_t>& lits) { return Term(new_term(c, lits)); }

}  // namespace vexo_test
