// Integer-variable arrays. The record of the array is appended under the
// registry lock first, the binary variables registered in a second call;
// the record holds no ids, so registrations by other threads in between do
// not disturb it.
#include "arrays/varint_array.hpp"

#include <stdexcept>
#include <vector>

#include "core/var_set.hpp"

namespace vexo::array {

std::unique_ptr<ArrayImpl> varint_array(const char* name, const uint64_t* shape, uint64_t ndim, const energy_t& min,
                                        const energy_t& max) {
  if (name == nullptr) throw std::invalid_argument("varint_create_array: name must not be null");
  const std::vector<energy_t> coeffs = VarIntImpl::coefficients(min, max);
  const uint64_t k = coeffs.size();
  std::vector<uint64_t> bits_shape(shape, shape + ndim);
  bits_shape.push_back(k);
  const uint64_t bits = checked_total(bits_shape.data(), bits_shape.size());
  auto out = ArrayImpl::make(ArrayKind::VarInt, shape, ndim);
  const uint64_t n = out->total();
  VarSet& registry = VarSet::instance();
  const uint64_t index = registry.add_varint_array(name, out->shape, n);
  const uint32_t first = bits > 0 ? registry.new_var_array(name, bits_shape.data(), bits_shape.size()) : 0;
  for (uint64_t e = 0; e < n; ++e) {
    std::vector<uint32_t> ids(k);
    for (uint64_t j = 0; j < k; ++j) ids[j] = first + static_cast<uint32_t>(e * k + j);
    out->varints[e] = new VarIntImpl("", static_cast<int64_t>(index), e, min, max, coeffs, std::move(ids));
    out->exprs[e] = new ExprImpl(out->varints[e]->build_expr());
  }
  return out;
}

}  // namespace vexo::array
