// The array record through the C interface: text form and to_expr of every
// kind, strides, creators and shape queries, element ownership, the carrier
// out-parameter, deep copies and the checked total.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/array_impl.hpp"
#include "arrays/array_support.hpp"

namespace {

using namespace vexo_test;
using testing::HasSubstr;
using testing::ThrowsMessage;
using vexo::energy_t;

// A literal with this high bit set is the negated variable: `b | kNeg` prints as "~b" in the texts
// below.
constexpr uint32_t kNeg = 0x80000000u;

using ArrayRecordTest = AbcTest;

// Each case builds one array kind through its C creator and compares its whole text. A zero extent
// cuts off everything after it: shape (2,0) prints two empty inner pairs, while (0,2) prints one
// pair only.
TEST_F(ArrayRecordTest, TextFormOfEveryKind) {
  const uint64_t s1[] = {1}, s2[] = {2}, s22[] = {2, 2}, s20[] = {2, 0}, s02[] = {0, 2};
  // An id that no registered variable has prints as "?".
  const uint32_t unknown = 0x7000000u;
  const int32_t vals[] = {1, 2, 3, 4};
  const uint32_t lits[] = {a, b | kNeg};
  // e1 has constant 0, and its text leaves the zero out: "-2*b*c", not "0 -2*b*c".
  Expr e0 = make_expr(1, {{1, {a}}}), e1 = make_expr(0, {{-2, {b, c}}});
  ExprImpl* exprs[] = {e0.get(), e1.get()};
  Term t0 = make_term(3, {a, c | kNeg}), t1 = make_term(-1, {b});
  TermImpl* terms[] = {t0.get(), t1.get()};
  // The body constant 7 appears in no expected text, because an exprexpr array prints its first
  // list.
  Expr body = make_expr(7);
  ExprImpl* bodies[] = {body.get(), body.get()};
  // One varint fills both slots. Its name never shows, because a varint array prints its
  // expressions.
  VarInt vi = varint_over("n", 0, 1, a);
  VarIntImpl* varints[] = {vi.get(), vi.get()};
  const int32_t minus5 = -5;
  struct Case {
    const char* name;
    Ary ary;
    const char* text;
  } cases[] = {
      {"coeff 2x2", Ary(vexo_ary_create_coeff(vals, s22, 2)), "{{1,2},{3,4}}"},
      {"coeff (2,0)", Ary(vexo_ary_create_coeff_zero(s20, 2)), "{{},{}}"},
      {"coeff (0,2)", Ary(vexo_ary_create_coeff_zero(s02, 2)), "{}"},
      {"coeff 0-dim", Ary(vexo_ary_create_coeff(&minus5, nullptr, 0)), "{}"},
      {"coeff -5", Ary(vexo_ary_create_coeff(&minus5, s1, 1)), "{-5}"},
      {"var", Ary(vexo_ary_create_var(lits, s2, 1)), "{a,~b}"},
      {"unknown id", Ary(vexo_ary_create_var(&unknown, s1, 1)), "{?}"},
      {"expr", Ary(vexo_ary_create_expr(exprs, s2, 1)), "{1 +a,-2*b*c}"},
      {"term", Ary(vexo_ary_create_term(terms, s2, 1)), "{3*a*~c,-b}"},
      {"exprexpr shows penalties", Ary(vexo_ary_create_exprexpr(exprs, bodies, s2, 1)), "{1 +a,-2*b*c}"},
      {"varint shows expressions", Ary(vexo_ary_create_varint(varints, exprs, s2, 1)), "{1 +a,-2*b*c}"},
      {"expr zero", Ary(vexo_ary_create_expr_zero(s2, 1)), "{0,0}"},
  };
  for (const Case& k : cases) {
    // Names the failing case in the output, since all cases share one assertion.
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ary_text(k.ary.get()), k.text);
  }
}

// Each kind turns into an Expr array of the same shape. The other element lists stay empty, and
// the term counts tell a kept zero-coefficient term from a plain constant.
TEST_F(ArrayRecordTest, ToExprOfEveryKind) {
  const uint64_t s3[] = {3};
  const int32_t vals[] = {-4, 0, 9};
  const uint32_t lits[] = {a, b | kNeg, c};
  // The `0*c` term of e2 survives as a term (count 2), unlike a zero-coefficient Term element,
  // which becomes a bare constant.
  Expr e0 = make_expr(2, {{1, {a}}}), e1 = make_expr(0), e2 = make_expr(-1, {{5, {b}}, {0, {c}}});
  ExprImpl* exprs[] = {e0.get(), e1.get(), e2.get()};
  Term t0 = make_term(0, {a, b}), t1 = make_term(-3, {c}), t2 = make_term(2, {});
  TermImpl* terms[] = {t0.get(), t1.get(), t2.get()};
  Expr body = make_expr(11, {{1, {c}}});
  ExprImpl* bodies[] = {body.get(), body.get(), body.get()};
  VarInt vi = varint_over("n", 0, 1, a);
  VarIntImpl* varints[] = {vi.get(), vi.get(), vi.get()};
  struct Case {
    const char* name;
    Ary ary;
    std::vector<std::string> texts;
    std::vector<uint64_t> term_counts;
  } cases[] = {
      {"expr", Ary(vexo_ary_create_expr(exprs, s3, 1)), {"2 +a", "0", "-1 +5*b +0*c"}, {1, 0, 2}},
      {"var keeps negation", Ary(vexo_ary_create_var(lits, s3, 1)), {"a", "~b", "c"}, {1, 1, 1}},
      {"term, coefficient 0 drops its literals",
       Ary(vexo_ary_create_term(terms, s3, 1)),
       {"0", "-3*c", "2"},
       {0, 1, 1}},
      {"coeff", Ary(vexo_ary_create_coeff(vals, s3, 1)), {"-4", "0", "9"}, {0, 0, 0}},
      {"varint keeps the expressions",
       Ary(vexo_ary_create_varint(varints, exprs, s3, 1)),
       {"2 +a", "0", "-1 +5*b +0*c"},
       {1, 0, 2}},
      {"exprexpr keeps the penalties",
       Ary(vexo_ary_create_exprexpr(exprs, bodies, s3, 1)),
       {"2 +a", "0", "-1 +5*b +0*c"},
       {1, 0, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<ArrayImpl> r = k.ary->to_expr();
    EXPECT_EQ(r->kind, ArrayKind::Expr);
    EXPECT_EQ(r->shape, k.ary->shape);
    EXPECT_EQ(expr_texts(r.get()), k.texts);
    // A coefficient element has no terms, while "0" from the term kind also has 0 terms. So equal
    // texts can still differ in count, as e2's "+0*c" shows.
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(vexo_expr_term_count(r->exprs[i]), k.term_counts[i]) << i;
    // Only the exprs list may be filled in the result.
    EXPECT_TRUE(r->vars.empty() && r->terms.empty() && r->coeffs.empty() && r->varints.empty() && r->bodies.empty());
  }
  // A 0-dimensional source gives a 0-dimensional result with its one element.
  Ary scalar(vexo_ary_create_coeff(vals, nullptr, 0));
  // With a null shape and 0 dimensions, only vals[0] (-4) is read.
  std::unique_ptr<ArrayImpl> r = scalar->to_expr();
  EXPECT_EQ(r->ndim(), 0u);
  EXPECT_EQ(expr_texts(r.get()), std::vector<std::string>{"-4"});
}

// Each stride is the product of the later extents. For {2,3,4}: 3*4 = 12, then 4, then 1, and the
// total is 24. For {3,0,2} the first stride is 0*2 = 0 and the total is 0. An empty shape has
// total 1, one scalar element.
TEST(ArrayStridesTest, RowMajorStrides) {
  struct Case {
    std::vector<uint64_t> shape, strides;
    uint64_t total;
  } cases[] = {
      {{}, {}, 1},
      {{5}, {1}, 5},
      {{2, 3, 4}, {12, 4, 1}, 24},
      {{3, 0, 2}, {0, 2, 1}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.shape));
    // make sizes the exprs list to the total, so an empty shape holds one element and a zero
    // extent holds none.
    auto a = ArrayImpl::make(ArrayKind::Expr, k.shape);
    EXPECT_EQ(a->strides, k.strides);
    EXPECT_EQ(a->total(), k.total);
    EXPECT_EQ(a->exprs.size(), k.total);
  }
}

// A zero extent anywhere makes the total 0, whatever the product of the
// other extents; without one, a product past 64 bits is refused. Neither
// registers a variable.
TEST(ArrayStridesTest, TotalsOfHugeExtents) {
  // k32*k32 = 2^64 is one past the uint64_t range, so these are the smallest products that
  // overflow.
  const uint64_t k32 = uint64_t{1} << 32, k63 = uint64_t{1} << 63, max = std::numeric_limits<uint64_t>::max();
  using Create = std::function<ArrayImpl*(const uint64_t*, uint64_t)>;
  // Every creator must refuse or accept each shape alike, including those that register variables.
  const struct Creator {
    const char* name;
    Create create;
  } creators[] = {
      {"coeff_zero", [](const uint64_t* s, uint64_t nd) { return vexo_ary_create_coeff_zero(s, nd); }},
      {"expr_zero", [](const uint64_t* s, uint64_t nd) { return vexo_ary_create_expr_zero(s, nd); }},
      {"var_named", [](const uint64_t* s, uint64_t nd) { return vexo_ary_create_var_named("big", s, nd); }},
      {"var_unnamed", [](const uint64_t* s, uint64_t nd) { return vexo_ary_create_var_unnamed(s, nd); }},
      {"varint",
       [](const uint64_t* s, uint64_t nd) { return vexo_varint_create_array("w", s, nd, Num(0).p(), Num(3).p()); }},
  };
  struct Case {
    std::vector<uint64_t> shape;
    // `fits` is true exactly when a zero extent is present. For example, {k63, 0, 4} fits, though
    // k63*4 alone would overflow.
    bool fits;
  } cases[] = {
      {{k32, k32}, false},        {{k32, k32, 1}, false},          {{1, k32, k32}, false}, {{max, 2}, false},
      {{k32, k32, 0}, true},      {{0, k32, k32}, true},           {{k32, 0, k32}, true},  {{k63, 0, 4}, true},
      {{max, max, max, 0}, true}, {{k32, k32, k32, 0, k32}, true},
  };
  for (const Case& k : cases) {
    for (const Creator& c : creators) {
      SCOPED_TRACE(testing::PrintToString(k.shape) + " " + c.name);
      // Captured before creation, so the count check below covers both the refused and the empty
      // arrays.
      const uint64_t count = vexo_var_count();
      if (!k.fits) {
        EXPECT_THROW(c.create(k.shape.data(), k.shape.size()), std::length_error);
      } else {
        Ary a(c.create(k.shape.data(), k.shape.size()));
        EXPECT_EQ(vexo_ary_total(a.get()), 0u);
        ASSERT_EQ(vexo_ary_ndim(a.get()), k.shape.size());
        for (uint64_t d = 0; d < k.shape.size(); ++d) EXPECT_EQ(vexo_ary_shape_at(a.get(), d), k.shape[d]);
        // The text is only checked when the zero comes first. With leading extents of 2^32, the
        // text would need 2^32 or more brace pairs and is refused.
        if (k.shape[0] == 0) {
          EXPECT_EQ(ary_text(a.get()), "{}");
        }
      }
      EXPECT_EQ(vexo_var_count(), count);
    }
  }
}

// One brace pair per dimension, however many: arrays deeper than a
// recursive walk of the dimensions could go on a thread's stack.
TEST_F(ArrayRecordTest, TextOfVeryDeepArrays) {
  // 200000 dimensions of extent 1: the text walk must not recurse once per dimension.
  const uint64_t depth = 200000;
  const std::vector<uint64_t> ones(depth, 1);
  // Returns the all-ones shape with one extent replaced.
  auto with = [&](uint64_t d, uint64_t extent) {
    std::vector<uint64_t> s = ones;
    s[d] = extent;
    return s;
  };
  const std::vector<uint64_t> last2 = with(depth - 1, 2), last0 = with(depth - 1, 0), first2 = with(0, 2);
  const std::string open(depth, '{'), close(depth, '}');
  // With extent 2 in the first dimension, each of the two elements sits under the remaining
  // depth-1 brace levels.
  const std::string inner_open(depth - 1, '{'), inner_close(depth - 1, '}');
  const int32_t vals[] = {7, -8};
  const uint32_t lit = b | kNeg;
  struct Case {
    const char* name;
    Ary ary;
    std::string text;
  } cases[] = {
      {"coeff", Ary(vexo_ary_create_coeff(vals, ones.data(), depth)), open + "7" + close},
      {"var", Ary(vexo_ary_create_var(&lit, ones.data(), depth)), open + "~b" + close},
      {"two in the last dimension", Ary(vexo_ary_create_coeff(vals, last2.data(), depth)), open + "7,-8" + close},
      {"empty last dimension", Ary(vexo_ary_create_coeff_zero(last0.data(), depth)), open + close},
      {"two in the first dimension", Ary(vexo_ary_create_coeff(vals, first2.data(), depth)),
       "{" + inner_open + "7" + inner_close + "," + inner_open + "-8" + inner_close + "}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // EXPECT_TRUE on == reports a mismatch without printing both 200000-brace strings.
    EXPECT_TRUE(ary_text(k.ary.get()) == k.text);
  }
}

// An empty array's text is braces alone, and huge extents before its zero
// extent multiply them: {2^32, 2^32, 0} would be 2^64 brace pairs, which no
// string holds, so it is refused before anything is built. Extents after
// the first zero never show.
TEST_F(ArrayRecordTest, TextOfEmptyArraysAfterHugeExtents) {
  const uint64_t huge = uint64_t{1} << 32;
  // Builds the expected text for {65536, 0, 5}: one outer pair holding 65536 empty pairs separated
  // by commas. The trailing extent 5 never shows.
  std::string pairs = "{";
  for (int i = 0; i < 65536; ++i) pairs += i == 0 ? "{}" : ",{}";
  pairs += "}";
  struct Case {
    const char* name;
    std::vector<uint64_t> shape;
    std::string text;  // empty: refused
  } cases[] = {
      {"{2^32, 2^32, 0}", {huge, huge, 0}, ""},
      {"{2^63, 2, 0}", {uint64_t{1} << 63, 2, 0}, ""},
      {"{0, 2^32, 2^32}", {0, huge, huge}, "{}"},
      {"{1, 0, 2^63}", {1, 0, uint64_t{1} << 63}, "{{}}"},
      {"{65536, 0, 5}", {65536, 0, 5}, pairs},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Creation succeeds for every case, since the total is 0. Only producing the text can be
    // refused; {2^63, 2, 0} needs 2^64 pairs.
    const Ary ary(vexo_ary_create_coeff_zero(k.shape.data(), k.shape.size()));
    if (k.text.empty()) {
      // The returned string is discarded, because only the exception is checked.
      EXPECT_THAT([&] { vexo_ary_str(ary.get()); },
                  ThrowsMessage<std::length_error>(HasSubstr("longer than a string can hold")));
    } else {
      EXPECT_TRUE(ary_text(ary.get()) == k.text);
    }
  }
}

// Kind codes used here: 0 expr, 1 var, 2 term, 3 coeff, 4 varint, 5 exprexpr. Arrays built from a
// literal list register no variables. Unnamed and named ones register one per element, and none
// when an extent is 0. A null element list is accepted when the total is 0.
TEST_F(ArrayRecordTest, CreatorsAndShapeQueries) {
  const uint64_t s23[] = {2, 3}, s30[] = {3, 0};
  const uint32_t lits[6] = {a, b, c, a, b, c};
  struct Case {
    const char* name;
    std::function<ArrayImpl*()> make;
    int32_t kind;
    uint64_t ndim, total, new_vars;
  } cases[] = {
      {"var", [&] { return vexo_ary_create_var(lits, s23, 2); }, 1, 2, 6, 0},
      {"var unnamed", [&] { return vexo_ary_create_var_unnamed(s23, 2); }, 1, 2, 6, 6},
      {"var unnamed 0-dim", [&] { return vexo_ary_create_var_unnamed(nullptr, 0); }, 1, 0, 1, 1},
      {"var unnamed extent 0", [&] { return vexo_ary_create_var_unnamed(s30, 2); }, 1, 2, 0, 0},
      {"var named", [&] { return vexo_ary_create_var_named("x", s23, 2); }, 1, 2, 6, 6},
      {"var named 0-dim", [&] { return vexo_ary_create_var_named("y", nullptr, 0); }, 1, 0, 1, 1},
      {"expr, null list for total 0", [&] { return vexo_ary_create_expr(nullptr, s30, 2); }, 0, 2, 0, 0},
      {"expr zero", [&] { return vexo_ary_create_expr_zero(s23, 2); }, 0, 2, 6, 0},
      {"term, null list", [&] { return vexo_ary_create_term(nullptr, s30, 2); }, 2, 2, 0, 0},
      {"coeff zero 0-dim", [&] { return vexo_ary_create_coeff_zero(nullptr, 0); }, 3, 0, 1, 0},
      {"varint, null lists", [&] { return vexo_ary_create_varint(nullptr, nullptr, s30, 2); }, 4, 2, 0, 0},
      {"exprexpr, null lists", [&] { return vexo_ary_create_exprexpr(nullptr, nullptr, s30, 2); }, 5, 2, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const uint64_t before = vexo_var_count();
    Ary arr(k.make());
    EXPECT_EQ(vexo_var_count() - before, k.new_vars);
    EXPECT_EQ(vexo_ary_type(arr.get()), k.kind);
    EXPECT_EQ(vexo_ary_ndim(arr.get()), k.ndim);
    EXPECT_EQ(vexo_ary_total(arr.get()), k.total);
    // The shape pointer and shape_at agree on every dimension.
    for (uint64_t d = 0; d < k.ndim; ++d) EXPECT_EQ(vexo_ary_shape(arr.get())[d], vexo_ary_shape_at(arr.get(), d));
    // A dimension index at or past ndim gives 0 instead of failing; 99 checks a far one.
    EXPECT_EQ(vexo_ary_shape_at(arr.get(), k.ndim), 0u);
    EXPECT_EQ(vexo_ary_shape_at(arr.get(), 99), 0u);
  }
}

TEST_F(ArrayRecordTest, NamedVariablesReadAsArrayElements) {
  const uint64_t s23[] = {2, 3};
  Ary x(vexo_ary_create_var_named("x", s23, 2));
  // Named elements take row-major index suffixes.
  EXPECT_EQ(ary_text(x.get()), "{{x[0][0],x[0][1],x[0][2]},{x[1][0],x[1][1],x[1][2]}}");
  // Element ids are consecutive in row-major order: flat index 5 has the id of element 0 plus 5.
  EXPECT_EQ(vexo_ary_get_var(x.get(), 5), vexo_ary_get_var(x.get(), 0) + 5);
  // Unnamed variables take automatic names, one registration per element.
  Ary u(vexo_ary_create_var_unnamed(s23, 2));
  EXPECT_THAT(vexo_var_str(vexo_ary_get_var(u.get(), 0)), testing::StartsWith("{"));
  Ary auto_named(vexo_ary_create_var_named(nullptr, s23, 2));
  // A null name gets an automatic base "{digits}". Flat index 5 in shape {2,3} is row 5/3 = 1,
  // column 5%3 = 2, hence "[1][2]".
  EXPECT_THAT(vexo_var_str(vexo_ary_get_var(auto_named.get(), 5)), testing::MatchesRegex("\\{[0-9]+\\}\\[1\\]\\[2\\]"));
}

TEST_F(ArrayRecordTest, ExpressionElementsOwnTheirCopies) {
  const uint64_t s2[] = {2};
  Ary arr(vexo_ary_create_expr_zero(s2, 1));
  Expr mine = make_expr(1, {{2, {a}}});
  // set_expr stores a copy, so the later change to `mine` does not reach element 0.
  vexo_ary_set_expr(arr.get(), 0, mine.get());
  vexo_expr_iadd_var(mine.get(), b);  // the caller's object changes, the element does not
  EXPECT_EQ(expr_texts(arr.get()), (std::vector<std::string>{"1 +2*a", "0"}));

  // The element set to itself (copy first, then the old one goes).
  vexo_ary_set_expr(arr.get(), 0, vexo_ary_get_expr_ref(arr.get(), 0));
  // Setting an element from its own reference must copy before the old value goes; otherwise the
  // copy would read freed memory.
  EXPECT_EQ(expr_texts(arr.get())[0], "1 +2*a");

  // Adopted, then adopted again as itself: still one owner, no double free.
  vexo_ary_set_expr_move(arr.get(), 1, mine.release());
  // Moving the pointer already in slot 1 back into slot 1 must keep it, not free it.
  vexo_ary_set_expr_move(arr.get(), 1, *vexo_ary_get_expr_ptr(arr.get(), 1));
  // The element shows the "+b" added to `mine` after the first copy, since this time the object
  // itself was adopted.
  EXPECT_EQ(expr_texts(arr.get())[1], "1 +2*a +b");

  // A copy handed out outlives the array.
  Expr got(vexo_ary_get_expr(arr.get(), 1));
  // Destroying the array leaves `got` valid: get_expr returned a separate copy.
  arr.reset();
  EXPECT_EQ(expr_text(got.get()), "1 +2*a +b");

  // The slot pointer replaces an element in place; a null slot is skipped
  // when the array goes.
  Ary arr2(vexo_ary_create_expr_zero(s2, 1));
  // The slot pointer gives raw access. After the element is destroyed and the slot nulled,
  // destroying arr2 must skip that slot.
  ExprImpl** slot = vexo_ary_get_expr_ptr(arr2.get(), 0);
  vexo_expr_destroy(*slot);
  *slot = nullptr;
  // arr2 takes over got's object, so `got` no longer destroys it.
  vexo_ary_set_expr_move(arr2.get(), 1, got.release());
}

TEST_F(ArrayRecordTest, TermsVarsAndVarIntsThroughAccessors) {
  const uint64_t s2[] = {2};
  Term t = make_term(4, {a, b});
  TermImpl* terms[] = {t.get(), t.get()};
  Ary arr(vexo_ary_create_term(terms, s2, 1));
  // The temporary term dies at the end of this statement, so the element must hold its own copy.
  vexo_ary_set_term(arr.get(), 1, make_term(-1, {c}).get());
  // Negating the source after creation leaves element 0 as it was: "4*a*b" below.
  vexo_term_negate(t.get());
  Term got(vexo_ary_get_term(arr.get(), 0));
  arr.reset();
  EXPECT_STREQ(vexo_term_str(got.get()), "4*a*b");

  const uint32_t lits[] = {a, b};
  Ary vars(vexo_ary_create_var(lits, s2, 1));
  // set_var keeps the negation bit of the literal it stores.
  vexo_ary_set_var(vars.get(), 1, c | kNeg);
  EXPECT_EQ(ary_text(vars.get()), "{a,~c}");

  VarInt vi = varint_over("n", -1, 0, a);
  Expr ve = make_expr(-1, {{1, {a}}});
  Expr pen = make_expr(0, {{1, {a, a}}});
  VarIntImpl* vis[] = {vi.get()};
  ExprImpl* ves[] = {ve.get()};
  // A 0-dimensional varint array with null shape holds exactly one pair.
  Ary varints(vexo_ary_create_varint(vis, ves, nullptr, 0));
  VarInt vcopy(vexo_ary_get_varint(varints.get(), 0));
  Expr ecopy(vexo_ary_get_varint_expr(varints.get(), 0));
  ExprImpl* pens[] = {pen.get()};
  // The penalties go first and the bodies second, so the body read back is ve, "-1 +a".
  Ary pairs(vexo_ary_create_exprexpr(pens, ves, nullptr, 0));
  Expr bcopy(vexo_ary_get_exprexpr_body(pairs.get(), 0));
  // Both arrays go before the copies are read, so the copies share nothing with them.
  varints.reset();
  pairs.reset();
  EXPECT_STREQ(vexo_varint_name(vcopy.get()), "n");
  EXPECT_EQ(expr_text(ecopy.get()), "-1 +a");
  EXPECT_EQ(expr_text(bcopy.get()), "-1 +a");
}

TEST_F(ArrayRecordTest, CoefficientsCrossAsCarriers) {
  Ary arr(vexo_ary_create_coeff_zero(nullptr, 0));
  // 2^64 needs more than one 64-bit limb, and -2^64-1 more than 64 bits of magnitude.
  const energy_t big = pow2(64);
  struct Case {
    energy_t v;
  } cases[] = {{-5}, {big}, {-big - 1}, {0}};
  vexo_abi_bigint out;
  // Pre-filled limbs must be freed by the next write (LeakSanitizer checks).
  vexo_ary_set_coeff(arr.get(), 0, Num(big * big).p());
  vexo_ary_get_coeff(arr.get(), 0, &out);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.v.str());
    vexo_ary_set_coeff(arr.get(), 0, Num(k.v).p());
    vexo_ary_get_coeff(arr.get(), 0, &out);
    EXPECT_EQ(vexo::to_energy(out), k.v);
  }
  // After the last case, 0, the carrier holds sign 0, no limbs and a null limb pointer.
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.limb_count, 0u);
  EXPECT_EQ(out.limbs, nullptr);
  const int32_t v = -5;
  Ary m5(vexo_ary_create_coeff(&v, nullptr, 0));
  // A 0-dimensional coefficient array created from an int32_t reads back through the carrier
  // unchanged.
  EXPECT_EQ(read_out([&](vexo_abi_bigint* o) { vexo_ary_get_coeff(m5.get(), 0, o); }), energy_t(-5));
}

TEST_F(ArrayRecordTest, ClonesAreIndependentOfTheirSource) {
  // One array of each kind with shape {2}, plus a 0-dimensional coefficient array below.
  std::vector<Ary> sources = one_of_each(a, b, c, {2});
  const int32_t v = 3;
  sources.emplace_back(vexo_ary_create_coeff(&v, nullptr, 0));
  for (Ary& src : sources) {
    SCOPED_TRACE(vexo_ary_type(src.get()));
    const std::string text = ary_text(src.get());
    Ary copy(vexo_ary_clone(src.get()));
    // The source is destroyed before the copy is read, so any shared element would show up here.
    src.reset();
    EXPECT_EQ(ary_text(copy.get()), text);
    // A clone of a clone gives the same text again.
    EXPECT_EQ(ary_text(Ary(vexo_ary_clone(copy.get())).get()), text);
    // Kind 4: a varint's name survives cloning, though the text shows only the expressions.
    if (vexo_ary_type(copy.get()) == 4) {
      EXPECT_STREQ(vexo_varint_name(copy->varints[1]), "n");
    }
    // Kind 5: the bodies, which the text never shows, are copied too.
    if (vexo_ary_type(copy.get()) == 5) {
      EXPECT_EQ(expr_text(copy->bodies[1]), "-2*b*c");
    }
  }
}

}  // namespace
