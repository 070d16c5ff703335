// Literal lists of terms: growth one literal at a time from every starting
// shape, appends (self-appends included), copies of blocks that are exactly
// as long as their literals, and the resizing of adopted blocks. Under
// AddressSanitizer the allocator reports the requested size, so the block
// room (n + 2) & ~1 is checked exactly there, and any write past it fails.
#include "core/var_array.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExactSizes = true;
#else
constexpr bool kExactSizes = false;
#endif

std::vector<uint32_t> literals(const VarArray& v) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < v.degree(); ++i) out.push_back(v.at(i));
  return out;
}

// Checks the block against the room its literal count asks for: exactly
// under ASan, at least elsewhere.
void expect_room(const VarArray& v) {
  if (v.more == nullptr) return;
  size_t n = 0;
  while (v.more[n] != -1) ++n;
  const size_t want = VarArray::room_for(n) * sizeof(int32_t);
  if (kExactSizes) {
    EXPECT_EQ(malloc_usable_size(v.more), want) << n << " literals in the block";
  } else {
    EXPECT_GE(malloc_usable_size(v.more), want) << n << " literals in the block";
  }
}

// A malloc'd block holding exactly the literals and the end mark, the size
// a caller would naturally hand over.
int32_t* tight_block(const std::vector<int32_t>& lits) {
  auto* p = static_cast<int32_t*>(std::malloc((lits.size() + 1) * sizeof(int32_t)));
  if (!lits.empty()) std::memcpy(p, lits.data(), lits.size() * sizeof(int32_t));
  p[lits.size()] = -1;
  return p;
}

TEST(VarArrayTest, RoomOfABlock) {
  const size_t rooms[] = {2, 2, 4, 4, 6, 6, 8};
  for (size_t n = 0; n < 7; ++n) EXPECT_EQ(VarArray::room_for(n), rooms[n]) << n;
}

TEST(VarArrayTest, GrowsOneLiteralAtATimeFromEveryStart) {
  const int32_t list0[] = {-1};
  const int32_t list1[] = {12, -1};
  const int32_t list2[] = {12, 13, -1};
  const int32_t list3[] = {12, 13, 14, -1};
  struct Case {
    const char* name;
    VarArray start;
    std::vector<uint32_t> initial;
  };
  std::vector<Case> cases;
  cases.push_back({"constant", VarArray(), {}});
  cases.push_back({"one literal", VarArray::of_pair(10, ~0u), {10}});
  cases.push_back({"list of 0", VarArray::from_list(10, 11, list0), {10, 11}});
  cases.push_back({"list of 1", VarArray::from_list(10, 11, list1), {10, 11, 12}});
  cases.push_back({"list of 2", VarArray::from_list(10, 11, list2), {10, 11, 12, 13}});
  cases.push_back({"list of 3", VarArray::from_list(10, 11, list3), {10, 11, 12, 13, 14}});
  cases.push_back({"adopted 2", VarArray::adopt(10, 11, tight_block({12, 13})), {10, 11, 12, 13}});
  cases.push_back({"adopted 4", VarArray::adopt(10, 11, tight_block({12, 13, 14, 15})), {10, 11, 12, 13, 14, 15}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> want = c.initial;
    EXPECT_EQ(literals(c.start), want);
    expect_room(c.start);
    for (uint32_t k = 0; k < 9; ++k) {
      const uint32_t lit = 100 + k + ((k % 3 == 0) ? 0x80000000u : 0);
      vararray_push(c.start, lit);
      want.push_back(lit);
      ASSERT_EQ(c.start.degree(), want.size());
      EXPECT_EQ(literals(c.start), want);
      expect_room(c.start);
    }
  }
}

TEST(VarArrayTest, EmptyMarkIsNeverPushed) {
  VarArray v;
  for (uint32_t k = 0; k < 4; ++k) {
    vararray_push(v, ~0u);
    EXPECT_EQ(v.degree(), k);
    vararray_push(v, 7 + k);
  }
  EXPECT_EQ(literals(v), (std::vector<uint32_t>{7, 8, 9, 10}));
}

TEST(VarArrayTest, AppendsInOrder) {
  struct Case {
    std::vector<uint32_t> a, b;
  } cases[] = {
      {{}, {}},
      {{1}, {}},
      {{}, {1}},
      {{}, {1, 2}},
      {{}, {1, 2, 3}},
      {{1}, {2}},
      {{1}, {2, 3}},
      {{1, 2}, {3}},
      {{1, 2, 3}, {4}},
      {{1, 2, 3, 4}, {5, 6, 7}},
      {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + " + " + ::testing::PrintToString(c.b));
    VarArray a = VarArray::from_ids(c.a.data(), static_cast<uint32_t>(c.a.size()));
    const VarArray b = VarArray::from_ids(c.b.data(), static_cast<uint32_t>(c.b.size()));
    a.append(b);
    std::vector<uint32_t> want = c.a;
    want.insert(want.end(), c.b.begin(), c.b.end());
    EXPECT_EQ(literals(a), want);
    EXPECT_EQ(literals(b), c.b);
    expect_room(a);
    vararray_push(a, 99);  // the grown block still takes one more literal
    want.push_back(99);
    EXPECT_EQ(literals(a), want);

    VarArray self = VarArray::from_ids(c.a.data(), static_cast<uint32_t>(c.a.size()));
    self.append(self);
    std::vector<uint32_t> twice = c.a;
    twice.insert(twice.end(), c.a.begin(), c.a.end());
    EXPECT_EQ(literals(self), twice);
    expect_room(self);
  }
}

TEST(VarArrayTest, CopiesReadOnlyUpToTheEndMark) {
  // Tight blocks of 1 to 5 literals: copying a whole room would read one
  // entry past an even-count block.
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    std::vector<int32_t> lits;
    for (int i = 0; i < n; ++i) lits.push_back(20 + i);
    const VarArray src(1, 2, tight_block(lits));
    VarArray copy(src);
    EXPECT_NE(copy.more, src.more);
    EXPECT_EQ(literals(copy), literals(src));
    expect_room(copy);
    VarArray assigned = VarArray::of_pair(5, 6);
    assigned = src;
    EXPECT_EQ(literals(assigned), literals(src));
    expect_room(assigned);
    vararray_push(copy, 77);
    EXPECT_EQ(copy.degree(), src.degree() + 1);
  }
}

TEST(VarArrayTest, AdoptedBlocksAreResizedToTheirRoom) {
  // A block far larger than its literals shrinks, and a tight one grows to
  // the room every later append relies on.
  auto* big = static_cast<int32_t*>(std::malloc(100 * sizeof(int32_t)));
  big[0] = 30;
  big[1] = 31;
  big[2] = -1;
  VarArray v = VarArray::adopt(1, 2, big);
  EXPECT_EQ(literals(v), (std::vector<uint32_t>{1, 2, 30, 31}));
  expect_room(v);
  VarArray t = VarArray::adopt(1, 2, tight_block({30, 31}));
  vararray_push(t, 32);
  vararray_push(t, 33);
  EXPECT_EQ(literals(t), (std::vector<uint32_t>{1, 2, 30, 31, 32, 33}));
  expect_room(t);
}

TEST(VarArrayTest, MoveLeavesNoLiterals) {
  const uint32_t ids[] = {1, 2, 3, 4};
  VarArray a = VarArray::from_ids(ids, 4);
  VarArray b(std::move(a));
  EXPECT_EQ(a.id0, -1);
  EXPECT_EQ(a.id1, -1);
  EXPECT_EQ(a.more, nullptr);
  EXPECT_EQ(literals(b), (std::vector<uint32_t>{1, 2, 3, 4}));
}

}  // namespace
