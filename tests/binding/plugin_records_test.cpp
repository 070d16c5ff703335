// Records that cross to the plug-ins: word counts, out-records whose energy
// a simulated plug-in replaces (the limbs must be freed exactly once, LSan),
// and the per-degree tables built from a model, read after the caller's
// model is gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "binding/plugin_model_tables.hpp"
#include "core/expr_impl.hpp"
#include "core/model_impl.hpp"
#include "core/term_impl.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/five_cell_record.hpp"
#include "vexo/kiln_sol_abi.hpp"
#include "vexo/solution_words.hpp"

namespace {

using vexo::energy_t;

constexpr uint32_t kNeg = 1u << 31;

TEST(PluginRecordsTest, WordCount) {
  const uint32_t cases[][2] = {{0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}, {4294967232u, 67108863u}, {4294967233u, 0u} /* 32-bit wrap, as every plug-in computes it */};
  for (const auto& c : cases) EXPECT_EQ(vexo::solution_word_count(c[0]), c[1]) << c[0];
}

// What a cppint plug-in does to an energy cell: free the old limbs, store
// fresh malloc'd ones.
void plugin_writes(vexo::abi_bigint* cell, const energy_t& value) { vexo::write_out(cell, value); }

TEST(PluginRecordsTest, FiveCellRecordCells) {
  for (uint32_t n : {0u, 70u}) {
    SCOPED_TRACE(n);
    EasySolverABI rec(n);
    const uint32_t w = vexo::solution_word_count(n);
    EXPECT_EQ(*rec.var_count, n);
    EXPECT_EQ(*rec.word_count, w);
    EXPECT_EQ(rec.energy->sign, 0);
    EXPECT_EQ(rec.energy->limb_count, 0u);
    EXPECT_EQ(rec.energy->limbs, nullptr);
    EXPECT_EQ(*rec.tts, 0.0);
    for (uint32_t i = 0; i < w; ++i) EXPECT_EQ(rec.words[i], 0u);
    plugin_writes(rec.energy, -(energy_t(1) << 100));
    plugin_writes(rec.energy, energy_t(1) << 70);
    EXPECT_EQ(vexo::to_energy(*rec.energy), energy_t(1) << 70);
  }
  ExhaustiveABI ex(3);
  plugin_writes(ex.energy, energy_t(-5));
  KilnSolABI kiln(2);
  EXPECT_EQ(kiln.word_count, 2u);
  EXPECT_EQ(kiln.words[0] | kiln.words[1], 0u);
  plugin_writes(&kiln.energy, energy_t(1) << 65);
  plugin_writes(&kiln.energy, energy_t(-7));
  EXPECT_EQ(vexo::to_energy(kiln.energy), -7);
}

TermImpl term(int64_t c, std::initializer_list<uint32_t> ids) {
  const std::vector<uint32_t> v(ids);
  return TermImpl(energy_t(c), v.data(), static_cast<uint32_t>(v.size()));
}

TEST(PluginRecordsTest, TablesOfTheExampleModel) {
  // 3 + 2 x0 - x0 x1 + 5 x1 x2 ~x3 over ids 10..13 (model indices 0..3).
  auto caller = std::make_unique<ModelImpl>(
      ExprImpl::build(energy_t(3), term(2, {10}), term(-1, {10, 11}), term(5, {11, 12, 13 | kNeg})));
  const ModelImpl copy(*caller);
  const vexo::PluginModelTables t(copy);
  caller.reset();
  EXPECT_EQ(t.var_count(), 4u);
  ASSERT_EQ(t.degrees(), 3u);
  EXPECT_EQ(*t.constant(), 3);
  EXPECT_EQ(t.constant(), &copy.constant);
  const uint32_t counts[] = {1, 1, 1};
  const std::vector<uint32_t> lits[] = {{0}, {0, 1}, {1, 2, 3 | kNeg}};
  const int64_t coeffs[] = {2, -1, 5};
  for (uint32_t d = 0; d < 3; ++d) {
    SCOPED_TRACE(d + 1);
    EXPECT_EQ(t.term_counts()[d], counts[d]);
    for (size_t j = 0; j < lits[d].size(); ++j) EXPECT_EQ(t.literals()[d][j], lits[d][j]);
    EXPECT_EQ(*t.coefficients()[d], coeffs[d]);
    EXPECT_EQ(t.coefficients()[d], copy.coeff_tables[d].data());
    EXPECT_NE(t.literals()[d], copy.literal_tables[d].data()) << "literal tables are the wrapper's own copies";
  }
}

TEST(PluginRecordsTest, TablesWithEmptyDegreesAndConstants) {
  const ModelImpl gap(ExprImpl::build(energy_t(0), term(4, {1}), term(-2, {1, 2, 3})));
  const vexo::PluginModelTables t(gap);
  ASSERT_EQ(t.degrees(), 3u);
  EXPECT_EQ(t.term_counts()[1], 0u);
  EXPECT_EQ(t.literals()[1], nullptr);
  EXPECT_EQ(t.coefficients()[1], nullptr);
  EXPECT_NE(t.literals()[2], nullptr);

  const ModelImpl constant(ExprImpl::build(energy_t(1) << 80));
  const vexo::PluginModelTables c(constant);
  EXPECT_EQ(c.var_count(), 0u);
  EXPECT_EQ(c.degrees(), 0u);
  EXPECT_EQ(c.term_counts(), nullptr);
  EXPECT_EQ(c.literals(), nullptr);
  EXPECT_EQ(c.coefficients(), nullptr);
  EXPECT_EQ(*c.constant(), energy_t(1) << 80);
}

}  // namespace
