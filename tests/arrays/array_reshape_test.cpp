// Reshaping through the C interface: slices, fixed axes, rows, trailing
// blocks and joins of every kind pair, their argument errors, and the flat
// buffer copies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/array_support.hpp"

namespace {

using namespace vexo_test;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Flag OR-ed into a literal id; in the simplify tests the plain rules print x | kNeg as ~x, and
// here it marks literals in the flat copies.
constexpr uint32_t kNeg = 0x80000000u;

// A Coeff array whose values are their flat indices.
Ary iota(std::vector<uint64_t> shape) {
  // Product of the extents; an empty shape leaves n at 1, so iota({}) is a 0-dim array holding the
  // single value 0.
  uint64_t n = 1;
  for (uint64_t e : shape) n *= e;
  std::vector<int32_t> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i);
  return Ary(vexo_ary_create_coeff(v.data(), shape.data(), shape.size()));
}

// Reads one extent per dimension, so a 0-dim array gives an empty vector.
std::vector<uint64_t> shape_of(const ArrayImpl* a) {
  std::vector<uint64_t> s;
  for (uint64_t d = 0; d < vexo_ary_ndim(a); ++d) s.push_back(vexo_ary_shape_at(a, d));
  return s;
}

// One expected throw: the exception type is chosen by out_of_range and the what() text must equal
// message exactly.
struct ErrorCase {
  const char* name;
  std::function<ArrayImpl*()> call;
  bool out_of_range;  // else invalid_argument
  const char* message;
};

// Every case is run even after one fails; the trace names the failing case.
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.out_of_range) {
      EXPECT_THAT(k.call, ThrowsMessage<std::out_of_range>(testing::StrEq(k.message)));
    } else {
      EXPECT_THAT(k.call, ThrowsMessage<std::invalid_argument>(testing::StrEq(k.message)));
    }
  }
}

// On iota({3,4}) the rows are 0..3, 4..7 and 8..11, and a slice keeps [start, end) along one axis:
// axis 1, 1..3 keeps columns 1 and 2, giving {1,2},{5,6},{9,10}; start == end gives extent 0 while
// the other axes stay, shape {3,0}.
TEST(ArrayReshapeTest, Slices) {
  Ary a = iota({3, 4});
  struct Case {
    int axis;
    uint64_t start, end;
    const char* text;
    std::vector<uint64_t> shape;
  } cases[] = {
      {1, 1, 3, "{{1,2},{5,6},{9,10}}", {3, 2}},
      {0, 1, 3, "{{4,5,6,7},{8,9,10,11}}", {2, 4}},
      {1, 2, 2, "{{},{},{}}", {3, 0}},
      {0, 0, 3, "{{0,1,2,3},{4,5,6,7},{8,9,10,11}}", {3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Ary s(vexo_ary_slice(a.get(), k.axis, k.start, k.end));
    EXPECT_EQ(ary_text(s.get()), k.text);
    EXPECT_EQ(shape_of(s.get()), k.shape);
  }
  Ary scalar = iota({});
  // Axis errors and end beyond the extent are out_of_range, while start after end is
  // invalid_argument; a 0-dim array has no axis 0 to slice.
  expect_errors({
      {"negative axis", [&] { return vexo_ary_slice(a.get(), -1, 0, 1); }, true, "slice: axis out of range"},
      {"axis = ndim", [&] { return vexo_ary_slice(a.get(), 2, 0, 1); }, true, "slice: axis out of range"},
      {"0-dim", [&] { return vexo_ary_slice(scalar.get(), 0, 0, 1); }, true, "slice: axis out of range"},
      {"end beyond", [&] { return vexo_ary_slice(a.get(), 1, 0, 5); }, true, "slice: end beyond the extent"},
      {"start after end", [&] { return vexo_ary_slice(a.get(), 1, 3, 2); }, false, "slice: start after end"},
  });
}

// Fixed axes and their indices are paired by position. On iota({2,3,4}), fixing axis 2 at 1 and
// axis 0 at 0 leaves j*4 + 1 for j = 0..2, that is {1,5,9}. Fixing every axis (1*12 + 2*4 + 3 =
// 23), or fixing nothing on a 0-dim source, gives a one-element array of shape {1}, not a 0-dim
// one.
TEST(ArrayReshapeTest, FixedAxes) {
  Ary a = iota({2, 3, 4});
  Ary scalar = iota({});
  struct Case {
    const ArrayImpl* src;
    std::vector<uint64_t> axes, indices, shape;
    const char* text;
  } cases[] = {
      {a.get(), {2, 0}, {1, 0}, {3}, "{1,5,9}"},
      {a.get(), {1}, {2}, {2, 4}, "{{8,9,10,11},{20,21,22,23}}"},
      {a.get(), {0, 1, 2}, {1, 2, 3}, {1}, "{23}"},
      {scalar.get(), {}, {}, {1}, "{0}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Ary s(vexo_ary_slice_axes(k.src, k.axes.data(), k.indices.data(), k.axes.size()));
    EXPECT_EQ(ary_text(s.get()), k.text);
    EXPECT_EQ(shape_of(s.get()), k.shape);
  }
  // Null pointers with count 0 are accepted and give an unchanged copy.
  Ary whole(vexo_ary_slice_axes(a.get(), nullptr, nullptr, 0));
  EXPECT_EQ(ary_text(whole.get()), ary_text(a.get()));
  // Entries are checked one at a time in list order: the first failing
  // entry decides, whatever comes after it.
  auto fix = [&](std::vector<uint64_t> axes, std::vector<uint64_t> idx) {
    // axes and idx are captured by value so that the data() pointers refer to the closure's own
    // vectors, which live as long as the returned callable; only a is captured by reference.
    return [&a, axes, idx] { return vexo_ary_slice_axes(a.get(), axes.data(), idx.data(), axes.size()); };
  };
  // Within one entry the axis is checked before its index, and the index before duplication:
  // {1,1},{0,5} reports the bad index 5 although axis 1 is also repeated, and {3},{99} reports the
  // axis.
  expect_errors({
      {"index before duplicate", fix({1, 1}, {0, 5}), true, "slice_axes: index out of range"},
      {"duplicate", fix({1, 1}, {0, 0}), false, "slice_axes: duplicate axis"},
      {"axis 3, index 0", fix({3}, {0}), true, "slice_axes: axis out of range"},
      {"axis 3, index 99", fix({3}, {99}), true, "slice_axes: axis out of range"},
      {"index = extent", fix({1}, {3}), true, "slice_axes: index out of range"},
      {"duplicate before bad axis", fix({0, 0, 7}, {0, 0, 0}), false, "slice_axes: duplicate axis"},
  });
}

// subarray drops the first axis at the given row: row 1 of iota({2,3,2}) is 6..11 with shape
// {3,2}; on a 1-dim array it gives a 0-dim one-element array.
TEST(ArrayReshapeTest, RowsAndTrailingBlocks) {
  Ary a = iota({2, 3, 2});
  Ary row(vexo_ary_subarray(a.get(), 1));
  EXPECT_EQ(ary_text(row.get()), "{{6,7},{8,9},{10,11}}");
  Ary v = iota({4});
  Ary elem(vexo_ary_subarray(v.get(), 2));
  EXPECT_EQ(vexo_ary_ndim(elem.get()), 0u);
  EXPECT_EQ(vexo_ary_total(elem.get()), 1u);
  EXPECT_EQ(read_out([&](vexo_abi_bigint* o) { vexo_ary_get_coeff(elem.get(), 0, o); }), 2);
  Ary scalar = iota({});
  // A 0-dim source has no row to pick and yields null rather than throwing.
  EXPECT_EQ(vexo_ary_subarray(scalar.get(), 0), nullptr);

  // clone_subview copies the block spanned by the last ndim axes starting at a flat offset: 2
  // trailing axes of {2,3,2} hold 6 elements, so offset 6 gives 6..11; 0 axes give the single
  // element at the offset, and 3 axes from 0 the whole array.
  Ary block(vexo_ary_clone_subview(a.get(), 6, 2));
  EXPECT_EQ(ary_text(block.get()), "{{6,7},{8,9},{10,11}}");
  Ary one(vexo_ary_clone_subview(a.get(), 4, 0));
  EXPECT_EQ(vexo_ary_ndim(one.get()), 0u);
  EXPECT_EQ(read_out([&](vexo_abi_bigint* o) { vexo_ary_get_coeff(one.get(), 0, o); }), 4);
  Ary all(vexo_ary_clone_subview(a.get(), 0, 3));
  EXPECT_EQ(ary_text(all.get()), ary_text(a.get()));

  // Offset 7 plus a 6-element block needs 13 > 12 elements; offset 13 fails even for one element;
  // the all-ones offset must be rejected although offset plus block size wraps around 64 bits.
  expect_errors({
      {"row index", [&] { return vexo_ary_subarray(a.get(), 2); }, true, "subarray: index out of range"},
      {"block past the end", [&] { return vexo_ary_clone_subview(a.get(), 7, 2); }, true,
       "clone_subview: block out of range"},
      {"offset past the end", [&] { return vexo_ary_clone_subview(a.get(), 13, 0); }, true,
       "clone_subview: block out of range"},
      {"huge offset", [&] { return vexo_ary_clone_subview(a.get(), ~uint64_t{0}, 1); }, true,
       "clone_subview: block out of range"},
      {"too many dimensions", [&] { return vexo_ary_clone_subview(a.get(), 0, 4); }, false,
       "clone_subview: more dimensions than the array has"},
  });
}

class ArrayKindsTest : public AbcTest {
 protected:
  std::vector<Ary> one_of_each() { return vexo_test::one_of_each(a, b, c, {1, 2}); }
};

TEST_F(ArrayKindsTest, TrailingBlocksAndRowsCopyEveryKind) {
  // Element k of one_of_each has kind k; each array is treated as shape {1,2}, since two of them
  // joined on axis 1 give {1,4}.
  for (Ary& src : one_of_each()) {
    const int32_t kind = vexo_ary_type(src.get());
    SCOPED_TRACE(kind);
    Ary block(vexo_ary_clone_subview(src.get(), 0, 1));
    Ary row(vexo_ary_subarray(src.get(), 0));
    Ary sliced(vexo_ary_slice(src.get(), 1, 1, 2));
    // Casting a temporary to a const reference lets its address be taken; the temporary lives
    // until the end of the full call.
    Ary fixed(vexo_ary_slice_axes(src.get(), &(const uint64_t&)uint64_t{0}, &(const uint64_t&)uint64_t{0}, 1));
    // Destroying the source before reading the results checks that each result holds its own
    // elements rather than ones owned by src.
    src.reset();
    const std::string whole = std::string("{") + kKindElems[kind] + "}";
    for (const Ary* r : {&block, &row, &fixed}) {
      EXPECT_EQ(vexo_ary_type(r->get()), kind);
      EXPECT_EQ(ary_text(r->get()), whole);
    }
    EXPECT_EQ(vexo_ary_type(sliced.get()), kind);
    // The slice [1,2) on axis 1 keeps only the second element, so the expected text is everything
    // after the first comma of the kind's element list.
    EXPECT_EQ(ary_text(sliced.get()), "{{" + std::string(std::strchr(kKindElems[kind], ',') + 1) + "}}");
    if (kind == 4) {
      EXPECT_STREQ(vexo_varint_name(VarInt(vexo_ary_get_varint(block.get(), 1)).get()), "n");
    }
    if (kind == 5) {
      EXPECT_EQ(expr_text(Expr(vexo_ary_get_exprexpr_body(row.get(), 1)).get()), "-2*b*c");
    }
  }
}

TEST_F(ArrayKindsTest, JoinsOfEveryKindPair) {
  // Equal kinds keep their kind, kinds 1 and 2 join as kind 2, and every other mix falls back to
  // kind 0.
  auto join_kind = [](int32_t x, int32_t y) {
    if (x == y) return x;
    if ((x == 1 && y == 2) || (x == 2 && y == 1)) return 2;
    return 0;
  };
  for (int32_t x = 0; x < 6; ++x) {
    for (int32_t y = 0; y < 6; ++y) {
      SCOPED_TRACE(std::to_string(x) + " with " + std::to_string(y));
      // Each operand comes from its own call, so even when x == y the two arrays are distinct
      // objects; both lists are cleared before checking, so the joins must not depend on them.
      std::vector<Ary> left = one_of_each(), right = one_of_each();
      Ary j(vexo_ary_concat(left[x].get(), right[y].get(), 1));
      Ary k(vexo_ary_concat(left[x].get(), right[y].get(), 0));
      left.clear();
      right.clear();
      EXPECT_EQ(vexo_ary_type(j.get()), join_kind(x, y));
      EXPECT_EQ(ary_text(j.get()), std::string("{{") + kKindElems[x] + "," + kKindElems[y] + "}}");
      EXPECT_EQ(ary_text(k.get()), std::string("{{") + kKindElems[x] + "},{" + kKindElems[y] + "}}");
      EXPECT_EQ(shape_of(j.get()), (std::vector<uint64_t>{1, 4}));
      if (x == y && x == 5) {
        EXPECT_EQ(expr_text(Expr(vexo_ary_get_exprexpr_body(j.get(), 3)).get()), "-2*b*c");
      }
      if (x == y && x == 4) {
        EXPECT_STREQ(vexo_varint_name(VarInt(vexo_ary_get_varint(j.get(), 3)).get()), "n");
      }
      if (join_kind(x, y) == 2 && x != y) {  // Var elements became terms 1*x
        // The converted Var elements sit at flat index 0 when they came from the left operand (x
        // == 1) and at 2 when they came from the right.
        EXPECT_EQ(vexo_term_degree(Term(vexo_ary_get_term(j.get(), x == 1 ? 0 : 2)).get()), 1u);
      }
    }
  }
}

TEST_F(ArrayKindsTest, JoinOfVarAndExprAlongTheSecondAxis) {
  const uint64_t s23[] = {2, 3}, s25[] = {2, 5};
  Ary x(vexo_ary_create_var_named("x", s23, 2));
  Ary e(vexo_ary_create_expr_zero(s25, 2));
  // A 2x3 Var array joined with a 2x5 Expr array on axis 1 gives 2x8 of kind 0; flat index 8 is
  // row 1, column 0, that is x[1][0], a single term.
  Ary j(vexo_ary_concat(x.get(), e.get(), 1));
  EXPECT_EQ(vexo_ary_type(j.get()), 0);
  EXPECT_EQ(shape_of(j.get()), (std::vector<uint64_t>{2, 8}));
  EXPECT_EQ(ary_text(j.get()), "{{x[0][0],x[0][1],x[0][2],0,0,0,0,0},{x[1][0],x[1][1],x[1][2],0,0,0,0,0}}");
  EXPECT_EQ(vexo_expr_term_count(vexo_ary_get_expr_ref(j.get(), 8)), 1u);

  Ary cube = iota({2, 3, 1});
  Ary scalar = iota({});
  Ary wide = iota({2, 4});
  Ary tall = iota({3, 3});
  // Mismatched ndim and extents are invalid_argument and a bad axis is out_of_range; x is {2,3},
  // so wide {2,4} differs on axis 1 when joining on 0, and tall {3,3} differs on axis 0 when
  // joining on 1.
  expect_errors({
      {"ndim", [&] { return vexo_ary_concat(x.get(), cube.get(), 0); }, false, "concat: ndim mismatch"},
      {"axis = ndim", [&] { return vexo_ary_concat(x.get(), wide.get(), 2); }, true, "concat: axis out of range"},
      {"axis read as -1", [&] { return vexo_ary_concat(x.get(), wide.get(), 0xffffffffu); }, true,
       "concat: axis out of range"},
      {"0-dim", [&] { return vexo_ary_concat(scalar.get(), scalar.get(), 0); }, true, "concat: axis out of range"},
      {"other extent", [&] { return vexo_ary_concat(x.get(), wide.get(), 0); }, false, "concat: shape mismatch"},
      {"other extent, axis 1", [&] { return vexo_ary_concat(x.get(), tall.get(), 1); }, false,
       "concat: shape mismatch"},
  });
}

TEST_F(ArrayKindsTest, FlatCopies) {
  // The element code picks the element type: 1 for uint32 literals, 0 for ExprImpl pointers and 2
  // for TermImpl pointers; codes -1, 3 and 4 write nothing, as the loop at the end shows.
  const uint64_t s21[] = {2, 1}, s22[] = {2, 2}, s4[] = {4};
  const uint32_t left[] = {a, b}, right[] = {c, a | kNeg, c | kNeg, b | kNeg};
  uint32_t out[6] = {};
  // Rows joined on axis 1: [a] + [c, ~a] and [b] + [~c, ~b] give a, c, ~a, b, ~c, ~b, with ~
  // meaning the kNeg bit.
  vexo_array_concat(left, right, 1, s21, s22, 2, 1, out, 0);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{a, c, a | kNeg, b, c | kNeg, b | kNeg}));
  uint32_t sliced[2] = {};
  // Slice [1,3) of the four literals on axis 0 keeps ~a and ~c.
  vexo_array_slice(right, 1, s4, 1, 0, 1, 3, sliced, 1);
  EXPECT_EQ(std::vector<uint32_t>(sliced, sliced + 2), (std::vector<uint32_t>{a | kNeg, c | kNeg}));

  Expr e0 = make_expr(1), e1 = make_expr(2, {{1, {a}}});
  ExprImpl* src[] = {e0.get(), e1.get()};
  const uint64_t s2[] = {2};
  ExprImpl* deep[2] = {};
  ExprImpl* shallow[2] = {};
  // Last argument 1 makes new Expr objects, while 0 copies the pointers, so shallow[1] is e1
  // itself.
  vexo_array_slice(src, 0, s2, 1, 0, 0, 2, deep, 1);
  vexo_array_slice(src, 0, s2, 1, 0, 0, 2, shallow, 0);
  EXPECT_NE(deep[1], e1.get());
  EXPECT_EQ(shallow[1], e1.get());
  EXPECT_EQ(expr_text(deep[1]), "2 +a");
  ExprImpl* cloned[2] = {};
  vexo_array_clone(src, cloned, 2);
  // The deep copies and clones belong to the caller and are destroyed here; the shallow entries
  // are owned by e0 and e1 and must not be.
  for (ExprImpl* p : {deep[0], deep[1], cloned[0], cloned[1]}) {
    EXPECT_TRUE(p != e0.get() && p != e1.get());
    vexo_expr_destroy(p);
  }
  Term t0 = make_term(5, {b});
  TermImpl* terms[] = {t0.get()};
  const uint64_t s1[] = {1};
  TermImpl* joined[2] = {};
  // Joining a one-term array with itself on axis 0 gives two deep copies, both destroyed by the
  // test.
  vexo_array_concat(terms, terms, 2, s1, s1, 1, 0, joined, 1);
  EXPECT_STREQ(vexo_term_str(joined[1]), "5*b");
  vexo_term_destroy(joined[0]);
  vexo_term_destroy(joined[1]);

  // Unknown element codes write nothing.
  for (int code : {-1, 3, 4}) {
    // Seeded with 9 so that any write by an unknown code would show.
    uint32_t untouched[6] = {9, 9, 9, 9, 9, 9};
    vexo_array_concat(left, right, code, s21, s22, 2, 1, untouched, 1);
    vexo_array_slice(right, code, s4, 1, 0, 0, 4, untouched, 1);
    EXPECT_EQ(std::vector<uint32_t>(untouched, untouched + 6), std::vector<uint32_t>(6, 9)) << code;
  }
}

}  // namespace
