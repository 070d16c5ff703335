// The device copy of the model: the host image checked against the raw
// model's terms (incidence lists rebuilt independently, flattened literals
// and coefficients, bases and offsets), and the upload to an emulated device
// read back buffer by buffer, including the per-table pointer arrays, and
// released without a leak.
#include "vexo/device_model_image.hpp"

#include <gtest/gtest.h>

#include <random>

#include "model_fixture.hpp"
#include "vexo/device/emulated_runtime.hpp"

namespace {

using namespace vexo::testing_support;
using vexo::device::CopyKind;
using vexo::device::EmulatedDevice;
using vexo::device::EmulatedRuntime;
using vexo::device::kSuccess;
using vexo::energy_t;

using FixedVariants = ::testing::Types<C16E32, C32E32, C32E64, C64E64, C64E128, C128E128>;

template <class V>
class DeviceModelImageTest : public ::testing::Test {};
// Each typed test runs once for each variant in FixedVariants, and VariantNames gives the names.
TYPED_TEST_SUITE(DeviceModelImageTest, FixedVariants, VariantNames);

// Maps a literal to 2·variable + negation bit, so variable v gives code 2v when plain and 2v + 1
// when negated. For example, variable 2 negated gives 5.
uint32_t code_of(uint32_t lit) { return 2 * (lit & vexo::kVarMask) + (lit >> 31); }

// Random models with every degree up to 5, empty degrees and n = 0 among them.
std::vector<RawModel> sample_models(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<RawModel> models;
  // The model with n = 0 and no tables checks the empty case of every array.
  models.push_back(RawModel{});  // n = 0, D = 0
  RawModel gap;                  // degrees 1 and 3 present, 2 and 4 empty
  gap.n = 5;
  gap.constant = 4;
  // Four tables mean D = 4. Index 0 is degree 1 and index 2 is degree 3, so degrees 2 and 4 stay
  // empty.
  gap.tables.resize(4);
  gap.tables[0].push_back({{1 | vexo::kNegatedBit}, 3});
  gap.tables[2].push_back({{0, 2 | vexo::kNegatedBit, 4}, -6});
  models.push_back(gap);
  for (int round = 0; round < 30; ++round) {
    // Variable counts run from 0 to 8 and degree counts from 0 to 5, so empty models and models
    // without higher tables come up often.
    const uint32_t n = static_cast<uint32_t>(rng() % 9);
    const uint32_t D = static_cast<uint32_t>(rng() % 6);
    models.push_back(random_model(rng, n, D, 20, 5));
  }
  return models;
}

template <class C, class E>
void expect_image_matches(const RawModel& raw, const vexo::DeviceModelImage<C, E>& image) {
  const uint32_t n = raw.n;
  const uint32_t D = static_cast<uint32_t>(raw.tables.size());
  EXPECT_EQ(image.var_count, n);
  EXPECT_EQ(image.degree_count, D);
  EXPECT_EQ(to_big(image.energy_all_zero), raw.energy(raw.corner(false)));
  EXPECT_EQ(to_big(image.energy_all_one), raw.energy(raw.corner(true)));
  EXPECT_EQ(image.coeff1.size(), n);
  EXPECT_EQ(image.term2_offset.size(), size_t{n} + 1);
  // term2_other holds two entries for each degree-2 term.
  EXPECT_EQ(image.term2_other.size(), D >= 2 ? 2 * raw.tables[1].size() : 0);

  // Only degrees 3 and up get per-table incidence lists. Image table t is raw table t + 2, which
  // is degree t + 3.
  const uint32_t H = D >= 2 ? D - 2 : 0;
  ASSERT_EQ(image.tables.size(), H);
  std::vector<uint32_t> literals;
  std::vector<energy_t> coeffs;
  uint32_t base = 0;
  uint64_t literal_base = 0;
  for (uint32_t t = 0; t < H; ++t) {
    SCOPED_TRACE("table " + std::to_string(t));
    const auto& terms = raw.tables[t + 2];
    const auto& table = image.tables[t];
    // Occurrences grouped by literal code, in term order within a code.
    std::vector<std::vector<std::pair<uint32_t, uint16_t>>> by_code(2 * size_t{n});
    std::vector<uint16_t> negated;
    for (uint32_t k = 0; k < terms.size(); ++k) {
      uint16_t neg = 0;
      for (uint16_t j = 0; j < terms[k].lits.size(); ++j) {
        by_code[code_of(terms[k].lits[j])].push_back({k, j});
        // Counts each term's negated literals using the top bit.
        neg += terms[k].lits[j] >> 31;
      }
      negated.push_back(neg);
      literals.insert(literals.end(), terms[k].lits.begin(), terms[k].lits.end());
      coeffs.push_back(terms[k].coeff);
    }
    // offset is a prefix array over the 2n codes. Each step must equal its bucket's size, and the
    // last entry must equal the number of occurrences.
    ASSERT_EQ(table.offset.size(), 2 * size_t{n} + 1);
    EXPECT_EQ(table.offset[0], 0u);
    for (uint32_t c = 0; c < 2 * n; ++c) {
      ASSERT_EQ(table.offset[c + 1] - table.offset[c], by_code[c].size()) << "code " << c;
      for (size_t i = 0; i < by_code[c].size(); ++i) {
        EXPECT_EQ(table.term[table.offset[c] + i], by_code[c][i].first);
        EXPECT_EQ(table.position[table.offset[c] + i], by_code[c][i].second);
      }
    }
    EXPECT_EQ(table.term.size(), table.offset.back());
    EXPECT_EQ(table.negated_count, negated);
    // Term and coefficient bases both count the higher terms of earlier tables. The literal base
    // adds t + 3 literals for each term. For example, 2 degree-3 terms and then 1 degree-4 term
    // give bases 0 and 2, and literal offsets 0 and 6.
    EXPECT_EQ(image.hi_term_base[t], base);
    EXPECT_EQ(image.hi_coeff_offset[t], base);
    EXPECT_EQ(image.hi_literal_offset[t], literal_base);
    base += static_cast<uint32_t>(terms.size());
    literal_base += (t + 3) * terms.size();
  }
  EXPECT_EQ(image.hi_term_count, base);
  EXPECT_EQ(image.hi_term_base.size(), H);
  // Literals and coefficients of all higher tables are flattened in table order, then term order.
  EXPECT_EQ(image.hi_literals, literals);
  ASSERT_EQ(image.hi_coeffs.size(), coeffs.size());
  for (size_t i = 0; i < coeffs.size(); ++i) EXPECT_EQ(to_big(image.hi_coeffs[i]), coeffs[i]);
}

// Runs check(raw, model, image) on every sample model of the seed.
template <class C, class E, class Check>
void for_each_sample(uint64_t seed, Check&& check) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  int index = 0;
  for (const RawModel& raw : sample_models(seed)) {
    SCOPED_TRACE("model " + std::to_string(index++));
    // The typed tables are built from the same raw model, so the image is compared against the raw
    // terms at the type's widths.
    const Tables<C, E> tables(raw);
    const auto model = tables.model();
    check(raw, model, vexo::DeviceModelImage<C, E>::from(model));
  }
}

TYPED_TEST(DeviceModelImageTest, HoldsExactlyTheModelsTables) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  for_each_sample<C, E>(15003, [](const RawModel& raw, const auto& model, const auto& image) {
    expect_image_matches(raw, image);
    // The degree-1 and degree-2 arrays are the model's own.
    EXPECT_EQ(image.coeff1, model.coeff1_);
    EXPECT_EQ(image.term2_offset, model.term2_offset_);
    EXPECT_EQ(image.term2_other, model.term2_other_);
    EXPECT_EQ(image.term2_coeff, model.term2_coeff_);
  });
}

template <class T>
std::vector<T> read_back(EmulatedRuntime& rt, const T* device, size_t count) {
  std::vector<T> host(count);
  // Empty arrays are uploaded as null, so nothing is copied from the device when the count is
  // zero.
  if (count > 0) {
    EXPECT_EQ(rt.memcpy(host.data(), device, count * sizeof(T), CopyKind::kDeviceToHost), kSuccess);
  }
  return host;
}

// Null exactly when the host array is empty, else the same contents.
template <class T>
void expect_uploaded(EmulatedRuntime& rt, const T* device, const std::vector<T>& host, const char* what) {
  SCOPED_TRACE(what);
  if (host.empty()) {
    EXPECT_EQ(device, nullptr);
    return;
  }
  ASSERT_NE(device, nullptr);
  // Every buffer must be on device 1, the device chosen before the uploads.
  EXPECT_EQ(rt.device_of(device), 1);
  EXPECT_EQ(read_back(rt, device, host.size()), host);
}

TYPED_TEST(DeviceModelImageTest, UploadHoldsTheImageAndDestroyFreesEverything) {
  using C = typename TypeParam::C;
  using E = typename TypeParam::E;
  // Two devices are made and the second is selected, so buffers on the wrong device would fail
  // device_of.
  EmulatedRuntime rt({EmulatedDevice::small("emu0"), EmulatedDevice::small("emu1")});
  ASSERT_EQ(rt.set_device(1), kSuccess);
  vexo::device::StreamHandle stream = nullptr;
  ASSERT_EQ(rt.stream_create_non_blocking(&stream), kSuccess);
  for_each_sample<C, E>(15004, [&](const RawModel&, const auto& model, const auto& image) {
    // Uploads the model to the current device on the shared stream.
    auto record = vexo::DeviceDeltaModel<C, E>::create(rt, model, stream);
    EXPECT_EQ(record.var_count, image.var_count);
    EXPECT_EQ(record.degree_count, image.degree_count);
    EXPECT_TRUE(record.energy_all_zero == image.energy_all_zero);
    EXPECT_TRUE(record.energy_all_one == image.energy_all_one);
    expect_uploaded(rt, record.coeff1, image.coeff1, "coeff1");
    expect_uploaded(rt, record.term2_offset, image.term2_offset, "term2_offset");
    expect_uploaded(rt, record.term2_other, image.term2_other, "term2_other");
    expect_uploaded(rt, record.term2_coeff, image.term2_coeff, "term2_coeff");
    const uint32_t H = static_cast<uint32_t>(image.tables.size());
    EXPECT_EQ(record.hi_table_count, H);
    EXPECT_EQ(record.hi_term_count, image.hi_term_count);
    // With no higher tables, the pointer arrays are null as well.
    if (H == 0) {
      EXPECT_EQ(record.hi_offset, nullptr);
      EXPECT_EQ(record.hi_position, nullptr);
      EXPECT_EQ(record.hi_term, nullptr);
      EXPECT_EQ(record.hi_negated_count, nullptr);
    } else {
      // Each of these device arrays holds H device pointers, one per table. They are read back
      // first, and each buffer they point to is then checked.
      const auto offsets = read_back(rt, record.hi_offset, H);
      const auto positions = read_back(rt, record.hi_position, H);
      const auto terms = read_back(rt, record.hi_term, H);
      const auto negated = read_back(rt, record.hi_negated_count, H);
      for (uint32_t t = 0; t < H; ++t) {
        expect_uploaded(rt, offsets[t], image.tables[t].offset, "hi_offset");
        expect_uploaded(rt, positions[t], image.tables[t].position, "hi_position");
        expect_uploaded(rt, terms[t], image.tables[t].term, "hi_term");
        expect_uploaded(rt, negated[t], image.tables[t].negated_count, "hi_negated_count");
      }
    }
    expect_uploaded(rt, record.hi_term_base, image.hi_term_base, "hi_term_base");
    expect_uploaded(rt, record.hi_literals, image.hi_literals, "hi_literals");
    expect_uploaded(rt, record.hi_coeffs, image.hi_coeffs, "hi_coeffs");
    expect_uploaded(rt, record.hi_literal_offset, image.hi_literal_offset, "hi_literal_offset");
    expect_uploaded(rt, record.hi_coeff_offset, image.hi_coeff_offset, "hi_coeff_offset");
    // destroy must free every buffer on device 1 and set the record's pointers back to null.
    record.destroy(rt);
    EXPECT_EQ(rt.live_device_buffers(1), 0u);
    EXPECT_EQ(record.coeff1, nullptr);
  });
  // The stream is shared by all sample models and is released only after the loop.
  ASSERT_EQ(rt.stream_destroy(stream), kSuccess);
}

}  // namespace
