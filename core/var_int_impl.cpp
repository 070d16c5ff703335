// Integer variables: the coefficient rule, registration of the binary
// variables, the expression, the greedy top-down decomposition of a value and
// the display name of stand-alone and array-element variables.
#include "core/var_int_impl.hpp"

#include <stdexcept>

#include "core/checked_index.hpp"
#include "core/expr_impl.hpp"
#include "core/var_set.hpp"
#include "vexo/abi_bigint.hpp"

namespace {

const char* checked_name(const char* name) {
  if (name == nullptr) throw std::invalid_argument("VarInt: name must not be null");
  return name;
}

}  // namespace

VarIntImpl::VarIntImpl(const char* name, const vexo::energy_t& min, const vexo::energy_t& max)
    : name(checked_name(name)), array_index(-1), flat_index(0), min(min), max(max), coeffs(coefficients(min, max)) {
  const uint64_t k = coeffs.size();
  if (k == 1) {
    ids.push_back(VarSet::instance().new_var(name));
  } else if (k >= 2) {
    const uint32_t first = VarSet::instance().new_var_array(name, &k, 1);
    ids.reserve(k);
    for (uint64_t i = 0; i < k; ++i) ids.push_back(first + static_cast<uint32_t>(i));
  }
}

VarIntImpl::VarIntImpl(const char* name, int64_t array_index, uint64_t flat_index, const vexo::energy_t& min,
                       const vexo::energy_t& max, std::vector<vexo::energy_t> coeffs, std::vector<uint32_t> ids)
    : name(checked_name(name)),
      array_index(array_index),
      flat_index(flat_index),
      min(min),
      max(max),
      coeffs(std::move(coeffs)),
      ids(std::move(ids)) {}

std::unique_ptr<VarIntImpl> VarIntImpl::with_vars(const char* name, const vexo::energy_t& min,
                                                  const vexo::energy_t& max, const vexo::abi_bigint* coeffs,
                                                  const uint32_t* ids, uint64_t n) {
  std::vector<vexo::energy_t> cs;
  cs.reserve(n);
  for (uint64_t i = 0; i < n; ++i) cs.push_back(vexo::to_energy(coeffs[i]));
  return std::make_unique<VarIntImpl>(name, -1, 0, min, max, std::move(cs), std::vector<uint32_t>(ids, ids + n));
}

std::vector<vexo::energy_t> VarIntImpl::coefficients(const vexo::energy_t& min, const vexo::energy_t& max) {
  std::vector<vexo::energy_t> out;
  vexo::energy_t d = max - min;
  vexo::energy_t c = 1;
  // d < 0 falls through the loop at once; the last coefficient is the rest d.
  while (d > 0) {
    out.push_back(c < d ? c : d);
    d -= c;
    c <<= 1;
  }
  return out;
}

void VarIntImpl::write_coefficients(const vexo::energy_t& min, const vexo::energy_t& max, vexo::abi_bigint* out) {
  const std::vector<vexo::energy_t> cs = coefficients(min, max);
  for (size_t i = 0; i < cs.size(); ++i) vexo::write_out(&out[i], cs[i]);
}

ExprImpl VarIntImpl::build_expr() const {
  ExprImpl e;
  e.constant = min;
  for (size_t i = 0; i < coeffs.size(); ++i) {
    TermImpl t;
    t.coeff = coeffs[i];
    t.vars.id0 = static_cast<int32_t>(ids[i]);
    e.push_term(std::move(t));
  }
  return e;
}

std::vector<uint8_t> VarIntImpl::decompose(const vexo::energy_t& value) const {
  std::vector<uint8_t> bits(coeffs.size(), 0);
  vexo::energy_t r = value - min;
  for (size_t i = coeffs.size(); i-- > 0;) {
    if (r >= coeffs[i]) {
      bits[i] = 1;
      r -= coeffs[i];
    }
  }
  return bits;
}

uint64_t VarIntImpl::decompose_into(const vexo::energy_t& value, uint32_t* ids_out, vexo::abi_bigint* bits_out) const {
  const std::vector<uint8_t> bits = decompose(value);
  for (size_t i = 0; i < bits.size(); ++i) {
    ids_out[i] = ids[i];
    vexo::write_out(&bits_out[i], vexo::energy_t(bits[i]));
  }
  return ids.size();
}

uint32_t VarIntImpl::var(uint64_t i) const {
  return ids[vexo::checked_index("vexo_varint_var", i, ids.size())];
}

const vexo::energy_t& VarIntImpl::coeff(uint64_t i) const {
  return coeffs[vexo::checked_index("vexo_varint_coeff", i, coeffs.size())];
}

const char* VarIntImpl::display_name() const {
  if (array_index < 0) return name.c_str();
  const VarSet& registry = VarSet::instance();
  // A reset empties the records while elements made before it may live on.
  if (static_cast<uint64_t>(array_index) >= registry.varint_arrays.size()) return "?";
  const VarSet::VarIntArrayInfo& info = registry.varint_arrays[static_cast<size_t>(array_index)];
  // A record made after a reset can sit at the old index with fewer elements
  // (an extent of 0 makes a stride 0), so the position is checked too.
  if (flat_index >= info.count) return "?";
  VarSet::buf_.assign(info.name);
  VarSet::append_index_suffix(VarSet::buf_, flat_index, info.shape);
  return VarSet::buf_.c_str();
}
