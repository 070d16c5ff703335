// The cppint build through its own C entries, for what the core's wrapper
// does not show: callbacks of a solver with an owner and list entries carry
// abi_bigint energies on every path, and a list read past its end is
// refused as by the fixed-width builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_fixture.hpp"
#include "plugin_entries.hpp"
#include "solvers/exhaustive_cpu_impl/exhaustive_result_list.hpp"
#include "vexo/abi_bigint.hpp"
#include "vexo/key_value.hpp"
#include "vexo/plugin_callbacks.hpp"

namespace vexo::testing_support {
namespace {

using Record = exhaustive::OutRecord<energy_t>;
using Create = void* (*)(void*, uint32_t, uint32_t, const energy_t*, const uint32_t*, const uint32_t* const*,
                         const energy_t* const*, int32_t);
using Plugin = PluginEntries<Record, ExhaustiveCallback, Create>;

// Energies that the registered callback reports, in arrival order; the mutex keeps pushes from
// more than one calling thread from racing on the vector.
std::mutex seen_mutex;
std::vector<energy_t> seen;

// The callback must get a non-null owner, since each solver is created with the address of a local
// owner; the energy arrives as an abi_bigint and is widened to energy_t before being stored.
void remember(void* owner, const void* energy, const uint64_t*, double) {
  ASSERT_NE(owner, nullptr);
  std::lock_guard<std::mutex> lock(seen_mutex);
  seen.push_back(to_energy(*static_cast<const abi_bigint*>(energy)));
}

TEST(FullscanCppintPluginTest, CallbacksAndListsCarryExactEnergies) {
  const Plugin plugin(std::string(VEXO_PLUGIN_DIR) + "/libfullscan_cppint.so", "vexo_exhaustive_");
  plugin.register_callback(&remember);
  const energy_t one = 1;
  // One seed for every scale, so the model keeps the same structure and only its coefficient size
  // changes; the sizes reach 32-bit, 64-bit, 128-bit and unbounded engines.
  for (const energy_t& scale : {one, one << 40, one << 70, one << 130}) {
    SCOPED_TRACE("scale " + scale.str());
    std::mt19937_64 rng(5);
    RawModel raw = random_model(rng, 10, 4, 9, 6);
    for (auto& table : raw.tables)
      for (auto& t : table) t.coeff *= scale;
    const energy_t best = brute_force_min(raw);
    const Tables<energy_t, energy_t> t(raw);
    const uint32_t d = static_cast<uint32_t>(t.counts.size());
    int owner = 0;
    void* solver = plugin.create(&owner, t.n, d, &t.constant, t.counts.data(), t.lits.data(), t.coeffs.data(), -1);
    // Cleared per scale, so the checks below see only this search's reports.
    seen.clear();
    uint32_t n = t.n;
    uint32_t w = 1;
    abi_bigint energy;
    uint64_t word = 0;
    double tts = 0;
    Record rec{&n, &w, &energy, &word, &tts};
    const KeyValue params[] = {{"topk_sols", "3"}, {nullptr, nullptr}};
    void* list = plugin.search(solver, &rec, params);
    EXPECT_EQ(take_out(energy), best);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), best);
    // Each report must be a strict improvement, and the last one must be the optimum.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);

    // "topk_sols" of 3 gives three entries: entry 0 must carry the optimum, and entry 2's word is
    // evaluated on the model to check its energy.
    ASSERT_EQ(plugin.list_count(list), 3u);
    plugin.list_get(list, 0, &rec);
    EXPECT_EQ(take_out(energy), best);
    std::vector<uint64_t> bits = {word};
    plugin.list_get(list, 2, &rec);
    bits = {word};
    EXPECT_EQ(take_out(energy), raw.energy(bits));
    // Index 3 equals the count, one past the end, and must throw std::out_of_range.
    EXPECT_THROW(plugin.list_get(list, 3, &rec), std::out_of_range);
    plugin.list_destroy(list);
    plugin.destroy(solver);
  }
  // Unregisters the callback so that later tests never call remember.
  plugin.register_callback(nullptr);
}

}  // namespace
}  // namespace vexo::testing_support
