// Variable registry: ids, display texts of single variables, arrays and
// negated literals, the automatic-name counter and concurrent creation.
#include "core/var_set.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vexo/vexo.h"

namespace {

// The high bit of a literal marks it negated: OR-ing it onto an id gives the literal whose text is
// the variable's text with a leading "~".
constexpr uint32_t kNeg = 0x80000000u;

// Strips the braces from an automatic name and parses the number between them. For example, "{12}"
// gives 12; a name without the braces fails the two expectations before parsing.
uint32_t auto_number(const std::string& name) {
  EXPECT_EQ(name.front(), '{');
  EXPECT_EQ(name.back(), '}');
  return static_cast<uint32_t>(std::stoul(name.substr(1, name.size() - 2)));
}

// Ids are handed out densely. a takes 0, the 2x3 array x takes 1..6, the unnamed and the
// empty-named variables take 7 and 8, and z with no extents is one plain variable at 9.
TEST(VarSetTest, DisplayTextsOfAMixedRegistry) {
  vexo_var_reset();
  const uint32_t a = vexo_new_var("a");
  const uint64_t shape_x[] = {2, 3};
  const uint32_t x = vexo_new_var_array("x", shape_x, 2);
  const uint32_t anon = vexo_new_var(nullptr);
  const uint32_t empty = vexo_new_var("");
  const uint32_t z = vexo_new_var_array("z", nullptr, 0);
  const uint64_t shape_e[] = {0, 4};
  // An array with a zero extent registers nothing and returns the next free id without taking it,
  // so e and the following b both come out as 10.
  const uint64_t before_e = vexo_var_count();
  const uint32_t e = vexo_new_var_array("e", shape_e, 2);
  const uint32_t b = vexo_new_var("b-");

  EXPECT_EQ(a, 0u);
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(anon, 7u);
  EXPECT_EQ(empty, 8u);
  EXPECT_EQ(z, 9u);
  EXPECT_EQ(e, before_e);  // extent 0: nothing registered
  EXPECT_EQ(b, 10u);
  EXPECT_EQ(vexo_var_count(), 11u);
  // Three arrays are recorded, x, z and e, because the empty array e is kept as an array record
  // even though it owns no ids.
  EXPECT_EQ(VarSet::instance().arrays.size(), 3u);

  // The automatic-name counter is process-wide and survives resets, so its current value is read
  // back from anon's text instead of being assumed. The empty name gets the next number, k + 1.
  const uint32_t k = auto_number(vexo_var_str(anon));
  struct Case {
    uint32_t literal;
    std::string text;
  } cases[] = {
      {a, "a"},
      {a | kNeg, "~a"},
      {x, "x[0][0]"},
      {x | kNeg, "~x[0][0]"},
      {x + 5, "x[1][2]"},
      {(x + 4) | kNeg, "~x[1][1]"},
      {x + 3, "x[1][0]"},
      {anon, "{" + std::to_string(k) + "}"},
      {empty, "{" + std::to_string(k + 1) + "}"},
      {z, "z"},
      {z | kNeg, "~z"},
      {b, "b-"},
      {b | kNeg, "~b-"},
      {11, "?"},
      {11 | kNeg, "?"},
      {0x7ffffffeu, "?"},
  };
  // Elements are numbered row-major. x + 5 is 1 * 3 + 2, giving "x[1][2]". Ids at or past the
  // count print "?" whether or not they are negated.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(std::string(vexo_var_str(c.literal)), c.text);
  }
}

// Extents whose product does not fit 64 bits, or passes the id limit, are
// refused before anything is registered; a wrapped product would register
// nothing or a few variables named as if the array were huge. A zero extent
// empties the array whatever the others are.
TEST(VarSetTest, ArrayExtentsAreMultipliedWithoutWrapping) {
  // The first four shapes wrap when multiplied in 64 bits. 2^32 * 2^32 gives 0, (2^62 + 1) * 4
  // gives 4, 2^63 * 2 gives 0, and 3 * 2^62 fits but times 5 does not.
  constexpr uint64_t k2p32 = uint64_t{1} << 32, k2p62 = uint64_t{1} << 62, k2p63 = uint64_t{1} << 63;
  struct Case {
    std::vector<uint64_t> shape;
    bool refused;
    // Any zero extent makes the array empty and accepted, even when the other extents alone would
    // overflow.
    uint64_t count;  // variables registered when accepted
  } cases[] = {
      {{k2p32, k2p32}, true, 0},
      {{k2p62 + 1, 4}, true, 0},
      {{k2p63, 2, 1}, true, 0},
      {{3, k2p62, 5}, true, 0},
      {{uint64_t{1} << 31}, true, 0},        // fits 64 bits, passes the id limit
      {{k2p63, k2p63, 0}, false, 0},
      {{0, ~uint64_t{0}, ~uint64_t{0}}, false, 0},
      {{2, 3}, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.shape));
    // Each case starts from an empty registry, so "before" is always id 0.
    vexo_var_reset();
    const uint32_t before = vexo_new_var("before");
    if (c.refused) {
      EXPECT_THROW(vexo_new_var_array("big", c.shape.data(), c.shape.size()), std::length_error);
    } else {
      // An accepted array starts at the next id, 1, even when it registers no variables.
      EXPECT_EQ(vexo_new_var_array("big", c.shape.data(), c.shape.size()), before + 1);
    }
    EXPECT_EQ(vexo_var_count(), 1 + c.count);
    // No record was left behind that a later variable could be named by.
    const uint32_t after = vexo_new_var("after");
    EXPECT_STREQ(vexo_var_str(after), "after");
    // A refused array leaves no record, while an accepted one, empty or not, leaves exactly one.
    EXPECT_EQ(VarSet::instance().arrays.size(), c.refused ? 0u : 1u);
  }
}

TEST(VarSetTest, AutomaticNamesSurviveAReset) {
  // Taking an automatic name uses up its number, so the next unnamed variable gets k + 1 even
  // across the reset.
  const uint32_t k = auto_number(vexo_auto_var_name());
  vexo_var_reset();
  EXPECT_EQ(vexo_var_count(), 0u);
  const uint32_t id = vexo_new_var(nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(auto_number(vexo_var_str(id)), k + 1);
}

TEST(VarSetTest, ArraysWithTheSameNameAndTextsAfterReset) {
  vexo_var_reset();
  const uint64_t shape[] = {2};
  const uint32_t first = vexo_new_var_array("y", shape, 1);
  // Each y takes two ids (first is 0, second is 2), and both arrays print their elements as "y[1]"
  // with no disambiguation.
  const uint32_t second = vexo_new_var_array("y", shape, 1);
  EXPECT_STREQ(vexo_var_str(first + 1), "y[1]");
  EXPECT_STREQ(vexo_var_str(second + 1), "y[1]");
  EXPECT_EQ(second, 2u);

  // Literals outlive a reset; their texts follow the new registry.
  vexo_var_reset();
  // After the reset only id 0 exists, now named "fresh", so the old id 2 prints "?".
  vexo_new_var("fresh");
  EXPECT_STREQ(vexo_var_str(first), "fresh");
  EXPECT_STREQ(vexo_var_str(second), "?");
}

TEST(VarSetTest, ElementTextsUseTheThreadBuffer) {
  vexo_var_reset();
  // Strides for 3x1x2 are 2, 2 and 1, so offset 5 is 2 * 2 + 0 * 2 + 1, giving "w[2][0][1]".
  const uint64_t shape[] = {3, 1, 2};
  const uint32_t first = vexo_new_var_array("w", shape, 3);
  EXPECT_STREQ(vexo_var_str(first + 5), "w[2][0][1]");
  // An element's text is built in the calling thread's buffer, and the returned pointer is that
  // buffer's storage.
  EXPECT_EQ(vexo_var_str(first), VarSet::buf_.c_str());
}

TEST(VarSetTest, ConcurrentCreationGivesDistinctIds) {
  vexo_var_reset();
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1000;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ids] {
      // Even i passes nullptr and gets an automatic name; odd i names the variable "v".
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(vexo_new_var(i % 2 ? "v" : nullptr));
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<uint32_t> all;
  std::set<std::string> auto_names;
  for (const auto& list : ids) {
    for (uint32_t id : list) {
      all.insert(id);
      if (vexo_var_str(id)[0] == '{') auto_names.insert(vexo_var_str(id));
    }
  }
  // 8000 distinct ids with a largest of 7999 means the ids are dense from 0, and 4000 distinct
  // automatic names means no counter step was lost between threads.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.rbegin(), static_cast<uint32_t>(kThreads * kPerThread - 1));
  EXPECT_EQ(auto_names.size(), static_cast<size_t>(kThreads * kPerThread / 2));
}

}  // namespace
