// vexo::DeviceModelImage: the host image of a vexo::DeltaModel's device copy,
// exactly the arrays that DeviceDeltaModel::create uploads, built by a pure
// host function so it can be checked against the model without a device.
// The higher-degree terms appear twice: as per-table incidence lists by
// literal code, and flattened (every literal, every coefficient) with
// per-table start offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/delta_model.hpp"
#include "vexo/device_delta_model.hpp"

namespace vexo {

template <class C, class E>
struct DeviceModelImage {
  // One table of degree t + 3, as the model's occurrence lists hold it.
  struct Table {
    std::vector<uint32_t> offset;          // 2n + 1 offsets by literal code
    std::vector<uint16_t> position;        // O(t) positions in their terms
    std::vector<uint32_t> term;            // O(t) term indices
    std::vector<uint16_t> negated_count;   // K(t + 3) negated-literal counts
  };

  uint32_t var_count = 0;
  uint32_t degree_count = 0;
  E energy_all_zero{};
  E energy_all_one{};
  std::vector<C> coeff1;
  std::vector<uint32_t> term2_offset;
  std::vector<uint32_t> term2_other;
  std::vector<C> term2_coeff;
  std::vector<Table> tables;  // H = max(D - 2, 0) tables
  uint32_t hi_term_count = 0;
  std::vector<uint32_t> hi_term_base;
  std::vector<uint32_t> hi_literals;
  std::vector<C> hi_coeffs;
  std::vector<uint64_t> hi_literal_offset;
  std::vector<uint64_t> hi_coeff_offset;

  static DeviceModelImage from(const DeltaModel<C, E>& model) {
    DeviceModelImage image;
    const uint32_t n = model.var_count_;
    image.var_count = n;
    image.degree_count = model.degree_count_;
    image.energy_all_zero = model.energy_all_zero_;
    image.energy_all_one = model.energy_all_one_;
    image.coeff1 = model.coeff1_;
    image.term2_offset = model.term2_offset_;
    image.term2_other = model.term2_other_;
    image.term2_coeff = model.term2_coeff_;
    const uint32_t H = model.hi_table_count_;
    image.tables.resize(H);
    uint64_t literal_start = 0;
    uint32_t term_start = 0;
    for (uint32_t t = 0; t < H; ++t) {
      const uint32_t degree = t + 3;
      const uint32_t count = model.term_count(t + 2);
      Table& table = image.tables[t];
      const uint32_t* offset = model.hi_offset_of_[t];
      table.offset.assign(offset, offset + 2 * size_t{n} + 1);
      const uint32_t occurrences = table.offset.back();
      table.position.assign(model.hi_position_of_[t], model.hi_position_of_[t] + occurrences);
      table.term.assign(model.hi_term_of_[t], model.hi_term_of_[t] + occurrences);
      table.negated_count.assign(model.hi_negated_count_of_[t], model.hi_negated_count_of_[t] + count);
      image.hi_term_base.push_back(term_start);
      image.hi_literal_offset.push_back(literal_start);
      image.hi_coeff_offset.push_back(term_start);
      if (count > 0) {
        const uint32_t* lits = model.literals_[t + 2];
        const C* cs = model.coeffs_[t + 2];
        image.hi_literals.insert(image.hi_literals.end(), lits, lits + size_t{degree} * count);
        image.hi_coeffs.insert(image.hi_coeffs.end(), cs, cs + count);
      }
      literal_start += uint64_t{degree} * count;
      term_start += count;
    }
    image.hi_term_count = term_start;
    return image;
  }
};

namespace detail {

// Stream-ordered allocation and copy of a host array; null when it is empty.
template <class T>
T* upload(device::Runtime& runtime, const std::vector<T>& host, device::StreamHandle stream) {
  if (host.empty()) return nullptr;
  const size_t bytes = host.size() * sizeof(T);
  void* p = nullptr;
  VEXO_CUDA_CHECK(runtime, malloc_async(&p, bytes, stream));
  VEXO_CUDA_CHECK(runtime, memcpy_async(p, host.data(), bytes, device::CopyKind::kHostToDevice, stream));
  return static_cast<T*>(p);
}

}  // namespace detail

template <class C, class E>
DeviceDeltaModel<C, E> DeviceDeltaModel<C, E>::create(device::Runtime& runtime, const DeltaModel<C, E>& model,
                                                      device::StreamHandle stream) {
  // Every host array stays alive until the final wait: the copies read it
  // asynchronously.
  const DeviceModelImage<C, E> image = DeviceModelImage<C, E>::from(model);
  DeviceDeltaModel record{};
  record.var_count = image.var_count;
  record.degree_count = image.degree_count;
  record.energy_all_zero = image.energy_all_zero;
  record.energy_all_one = image.energy_all_one;
  record.coeff1 = detail::upload(runtime, image.coeff1, stream);
  record.term2_offset = detail::upload(runtime, image.term2_offset, stream);
  record.term2_other = detail::upload(runtime, image.term2_other, stream);
  record.term2_coeff = detail::upload(runtime, image.term2_coeff, stream);
  const uint32_t H = static_cast<uint32_t>(image.tables.size());
  std::vector<uint32_t*> offsets(H);
  std::vector<uint16_t*> positions(H);
  std::vector<uint32_t*> terms(H);
  std::vector<uint16_t*> negated_counts(H);
  if (H > 0) {
    record.hi_table_count = H;
    for (uint32_t t = 0; t < H; ++t) {
      offsets[t] = detail::upload(runtime, image.tables[t].offset, stream);
      positions[t] = detail::upload(runtime, image.tables[t].position, stream);
      terms[t] = detail::upload(runtime, image.tables[t].term, stream);
      negated_counts[t] = detail::upload(runtime, image.tables[t].negated_count, stream);
    }
    record.hi_offset = detail::upload(runtime, offsets, stream);
    record.hi_position = detail::upload(runtime, positions, stream);
    record.hi_term = detail::upload(runtime, terms, stream);
    record.hi_negated_count = detail::upload(runtime, negated_counts, stream);
    record.hi_term_count = image.hi_term_count;
    record.hi_term_base = detail::upload(runtime, image.hi_term_base, stream);
    record.hi_literals = detail::upload(runtime, image.hi_literals, stream);
    record.hi_coeffs = detail::upload(runtime, image.hi_coeffs, stream);
    record.hi_literal_offset = detail::upload(runtime, image.hi_literal_offset, stream);
    record.hi_coeff_offset = detail::upload(runtime, image.hi_coeff_offset, stream);
  }
  VEXO_CUDA_CHECK(runtime, stream_synchronize(stream));
  return record;
}

}  // namespace vexo
