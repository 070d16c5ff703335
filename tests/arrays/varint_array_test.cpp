// Integer-variable arrays: ids, the registered bit array and the array
// record, element names, bounds that give constants, the refused null
// name, the values each element can take, and concurrent creation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arrays/array_support.hpp"
#include "core/poly_oracle.hpp"
#include "core/var_int_impl.hpp"
#include "core/var_set.hpp"

namespace {

using namespace vexo_test;
using vexo::energy_t;

// Creates the array through the C call; the Num temporaries live until the call returns, and an
// empty shape passes size 0 to get a 0-dimensional array.
Ary varint_array(const char* name, std::vector<uint64_t> shape, long long min, long long max) {
  return Ary(vexo_varint_create_array(name, shape.data(), shape.size(), Num(min).p(), Num(max).p()));
}

// The returned element is owned by the VarInt handle, which destroys it when the handle goes out
// of scope.
VarInt element(const ArrayImpl* a, uint64_t i) { return VarInt(vexo_ary_get_varint(a, i)); }

// Collects the bit ids of one integer variable in the interface's own order, j = 0 up to
// vexo_varint_var_count - 1.
std::vector<uint32_t> ids_of(const VarIntImpl* v) {
  std::vector<uint32_t> ids;
  for (uint64_t j = 0; j < vexo_varint_var_count(v); ++j) ids.push_back(vexo_varint_var(v, j));
  return ids;
}

class VarIntArrayTest : public testing::Test {
 protected:
  // Every test starts from an empty registry, so record counts and record indices below start at
  // zero.
  void SetUp() override { vexo_var_reset(); }
};

TEST_F(VarIntArrayTest, BitsNamesAndRecord) {
  const uint64_t before = vexo_var_count();
  // Range 0..5 takes three bits per element (the element text shows coefficients 1, 2, 2), so 6
  // elements register 18 variables and the registered bit array gains a trailing axis of 3.
  Ary a = varint_array("n", {2, 3}, 0, 5);
  EXPECT_EQ(vexo_ary_type(a.get()), 4);
  EXPECT_EQ(vexo_var_count() - before, 18u);
  const VarSet& reg = VarSet::instance();
  EXPECT_EQ(reg.arrays.back().shape, (std::vector<uint64_t>{2, 3, 3}));
  ASSERT_EQ(reg.varint_arrays.size(), 1u);
  EXPECT_EQ(reg.varint_arrays[0].shape, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(reg.varint_arrays[0].count, 6u);
  EXPECT_EQ(reg.varint_arrays[0].name, "n");
  const uint32_t first = static_cast<uint32_t>(reg.arrays.back().first_id);
  // Flat index 5 is [1][2], the sixth block of three bits, so its ids run from first + 15 to first
  // + 17.
  VarInt e5 = element(a.get(), 5);
  EXPECT_EQ(ids_of(e5.get()), (std::vector<uint32_t>{first + 15, first + 16, first + 17}));
  EXPECT_STREQ(vexo_var_str(first + 15), "n[1][2][0]");
  EXPECT_STREQ(vexo_varint_name(e5.get()), "n[1][2]");
  EXPECT_EQ(expr_texts(a.get())[5], "n[1][2][0] +2*n[1][2][1] +2*n[1][2][2]");

  // Range -2..8 spans 10 = 1 + 2 + 4 + 3, which is four bits per element, so two elements add 8
  // variables for 26 in all.
  Ary b = varint_array("m", {2}, -2, 8);
  EXPECT_EQ(ary_text(b.get()),
            "{-2 +m[0][0] +2*m[0][1] +4*m[0][2] +3*m[0][3],-2 +m[1][0] +2*m[1][1] +4*m[1][2] +3*m[1][3]}");
  EXPECT_STREQ(vexo_varint_name(element(b.get(), 1).get()), "m[1]");
  EXPECT_EQ(vexo_var_count() - before, 26u);
  EXPECT_EQ(element(b.get(), 0)->array_index, 1);  // consecutive record indices
}

TEST_F(VarIntArrayTest, ShapesAndBoundsThatRegisterNothing) {
  struct Case {
    const char* name;
    std::vector<uint64_t> shape;
    long long min, max;
    uint64_t total, new_vars;
    const char* text;
  } cases[] = {
      {"max = min", {2}, 4, 4, 2, 0, "{4,4}"},
      {"max < min", {2}, 4, -1, 2, 0, "{4,4}"},
      {"zero extent", {3, 0}, 0, 7, 0, 0, "{{},{},{}}"},
      {"one bit", {2}, 0, 1, 2, 2, "{z[0][0],z[1][0]}"},
      {"0-dim", {}, 1, 4, 1, 2, "{}"},
      {"empty name", {1}, 0, 1, 1, 1, "{[0][0]}"},
  };
  // One varint record is expected per created array, even for arrays that register no variable.
  uint64_t records = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const uint64_t before = vexo_var_count();
    Ary a = varint_array(std::string(k.name) == "empty name" ? "" : "z", k.shape, k.min, k.max);
    EXPECT_EQ(vexo_var_count() - before, k.new_vars);
    EXPECT_EQ(vexo_ary_total(a.get()), k.total);
    EXPECT_EQ(ary_text(a.get()), k.text);
    ++records;
    EXPECT_EQ(VarSet::instance().varint_arrays.size(), records);
    EXPECT_EQ(VarSet::instance().varint_arrays.back().count, k.total);
    if (k.total > 0) {
      VarInt last = element(a.get(), k.total - 1);
      EXPECT_EQ(last->flat_index, k.total - 1);
      EXPECT_EQ(last->array_index, static_cast<int64_t>(records - 1));
      // new_vars / total is the bit count per element: 2 / 1 = 2 for the 0-dimensional case, and 0
      // / 2 = 0 when max <= min.
      EXPECT_EQ(vexo_varint_var_count(last.get()), k.new_vars / k.total);
    }
  }
  // A 0-dimensional array registers a bit array of shape {2} alone, and its bits are named with
  // the bit index only.
  Ary scalar = varint_array("q", {}, 1, 4);
  EXPECT_EQ(VarSet::instance().arrays.back().shape, std::vector<uint64_t>{2});
  EXPECT_EQ(expr_texts(scalar.get())[0], "1 +q[0] +2*q[1]");
}

TEST_F(VarIntArrayTest, NullNameRegistersNothing) {
  const uint64_t vars = vexo_var_count(), records = VarSet::instance().varint_arrays.size();
  const uint64_t shape[] = {2};
  // The throw has to come before any variable or record is registered, as the two checks after it
  // confirm.
  EXPECT_THROW(vexo_varint_create_array(nullptr, shape, 1, Num(0).p(), Num(3).p()), std::invalid_argument);
  EXPECT_EQ(vexo_var_count(), vars);
  EXPECT_EQ(VarSet::instance().varint_arrays.size(), records);
}

// Over all assignments of its bits an element takes every value of
// [min, max] and no other.
TEST_F(VarIntArrayTest, ElementsReachExactlyTheirRange) {
  struct Case {
    long long min, max;
  } cases[] = {{0, 1}, {-3, 9}, {5, 12}, {-8, -1}, {0, 16}, {2, 2}};
  // The case {2, 2} has no bits, so the inner loop runs once with zero bits and must see only the
  // value 2.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.min) + ".." + std::to_string(k.max));
    Ary a = varint_array("r", {2}, k.min, k.max);
    VarInt v = element(a.get(), 1);
    const std::vector<uint32_t> ids = ids_of(v.get());
    std::set<energy_t> seen;
    // Evaluates element 1's expression under each of the 2^k assignments of its k bits.
    for (uint64_t bits = 0; bits < (uint64_t{1} << ids.size()); ++bits) {
      seen.insert(poly_oracle::evaluate(*vexo_ary_get_expr_ref(a.get(), 1), ids, bits, false));
    }
    std::set<energy_t> range;
    for (long long x = k.min; x <= k.max; ++x) range.insert(x);
    EXPECT_EQ(seen, range);
  }
}

// Four threads at once: every array's bits are one consecutive block and
// the record indices are all different.
TEST_F(VarIntArrayTest, ConcurrentCreation) {
  // Range 0..6 takes three bits, so each array of three elements registers nine ids.
  constexpr int kThreads = 4, kRounds = 20;
  std::vector<std::vector<Ary>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends only to its own made[t], and the vectors are read only after every join.
    threads.emplace_back([&made, t] {
      for (int r = 0; r < kRounds; ++r) made[t].push_back(varint_array("c", {3}, 0, 6));
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<int64_t> records;
  std::set<uint32_t> all_ids;
  for (const auto& per_thread : made) {
    for (const Ary& a : per_thread) {
      std::vector<uint32_t> ids;
      for (uint64_t e = 0; e < 3; ++e) {
        VarInt v = element(a.get(), e);
        records.insert(v->array_index);
        for (uint32_t id : ids_of(v.get())) ids.push_back(id);
      }
      ASSERT_EQ(ids.size(), 9u);
      // All nine ids of an array forming one run shows that no other thread's ids were interleaved
      // inside it.
      for (size_t j = 1; j < ids.size(); ++j) EXPECT_EQ(ids[j], ids[0] + j);
      all_ids.insert(ids.begin(), ids.end());
    }
  }
  // Distinct record indices, together with 4 * 20 * 9 = 720 distinct ids, show that no record or
  // block was handed out twice.
  EXPECT_EQ(records.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(all_ids.size(), static_cast<size_t>(kThreads * kRounds * 9));
}

}  // namespace
