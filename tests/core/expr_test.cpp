// Expressions through the C interface: text forms, the first-slot rule and
// the term orders it gives after adding, subtracting, negating and copying,
// the queries, the ownership of every consuming form (checked by ASan and
// LSan), operands that alias the target, and numbers through the carrier.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/carrier_support.hpp"
#include "core/expr_impl.hpp"
#include "vexo/vexo.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;
using vexo_test::expr_constant;
using vexo_test::new_term;
using vexo_test::Num;
using vexo_test::pow2;
using vexo_test::Term;
using vexo_test::term_coeff;

// ORing this bit onto a variable id gives its negated literal, which prints with a leading "~".
constexpr uint32_t kNeg = 0x80000000u;
// The id reported for an unused literal slot, and the mark that entry points refuse as a literal.
constexpr uint32_t kEmpty = 0xffffffffu;

struct ExprDeleter {
  // Each expression returned through the C interface is released through vexo_expr_destroy, so
  // LSan reports only what the library itself leaks.
  void operator()(ExprImpl* e) const { vexo_expr_destroy(e); }
};
using Expr = std::unique_ptr<ExprImpl, ExprDeleter>;

std::string text(const ExprImpl* e) { return vexo_expr_str(e); }

// The visible term list: each counted term's text in index order.
std::vector<std::string> term_texts(ExprImpl* e) {
  std::vector<std::string> out;
  // Indices run only up to vexo_expr_term_count, so an absent first slot is not listed.
  for (uint64_t i = 0; i < vexo_expr_term_count(e); ++i) out.push_back(vexo_term_str(vexo_expr_term_at(e, i)));
  return out;
}

// A malloc'd block of exactly the literals and the end mark.
int32_t* tight_block(const std::vector<uint32_t>& lits) {
  // One more entry than the literals, for the -1 end mark, and no slack, so any write past it is
  // caught by ASan.
  auto* p = static_cast<int32_t*>(std::malloc((lits.size() + 1) * sizeof(int32_t)));
  for (size_t i = 0; i < lits.size(); ++i) p[i] = static_cast<int32_t>(lits[i]);
  p[lits.size()] = -1;
  return p;
}

// Makes term 0 absent by zeroing its coefficient through the borrowed
// pointer, as a caller can.
void clear_first(ExprImpl* e) { vexo_term_mul_coeff(vexo_expr_term_at(e, 0), Num(0).p()); }

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting the variable table first gives every test fresh ids. "a-" tests a name that ends
    // in '-', and q is a 2x2 array whose elements print as q[i][j].
    vexo_var_reset();
    a = vexo_new_var("a");
    b = vexo_new_var("b");
    c = vexo_new_var("c");
    x = vexo_new_var("x");
    y = vexo_new_var("y");
    z = vexo_new_var("z");
    am = vexo_new_var("a-");
    const uint64_t shape[] = {2, 2};
    q = vexo_new_var_array("q", shape, 2);
  }
  uint32_t a, b, c, x, y, z, am, q;
};

// Each case is printed through both the C call and the member, which must agree. The constant
// comes first and is left out when it is 0 unless nothing else is there; a coefficient of 1 or -1
// prints as a bare sign; equal terms such as x + x are not merged.
TEST_F(ExprTest, TextForms) {
  struct Case {
    const char* name;
    std::function<ExprImpl*()> build;
    std::string text;
  } cases[] = {
      {"empty", [] { return vexo_expr_create(); }, "0"},
      {"constant only", [] { return vexo_expr_create_int(Num(-7).p()); }, "-7"},
      {"constant 2^64", [] { return vexo_expr_create_int(Num(pow2(64)).p()); }, "18446744073709551616"},
      {"signs",
       [&] {
         ExprImpl* e = vexo_expr_create_int(Num(3).p());
         const uint32_t xy[] = {x, y};
         vexo_expr_iadd_raw_term(e, Num(1).p(), xy, 2);
         vexo_expr_isub_raw_term(e, Num(2).p(), &z, 1);
         return e;
       },
       "3 +x*y -2*z"},
      {"no constant",
       [&] {
         ExprImpl* e = vexo_expr_create_sub_int_var(Num(0).p(), x);
         vexo_expr_iadd_var(e, y);
         return e;
       },
       "-x +y"},
      {"k - x", [&] { return vexo_expr_create_sub_int_var(Num(5).p(), x); }, "5 -x"},
      {"0 - x", [&] { return vexo_expr_create_sub_int_var(Num(0).p(), x); }, "-x"},
      {"x + 0", [&] { return vexo_expr_create_add_var_int(x, Num(0).p()); }, "x"},
      {"negated", [&] { return vexo_expr_create_var(x | kNeg); }, "~x"},
      {"zero coefficient",
       [&] {
         ExprImpl* e = vexo_expr_create_var(x);
         vexo_expr_iadd_raw_term(e, Num(0).p(), &y, 1);
         return e;
       },
       "x +0*y"},
      {"x + x",
       [&] {
         ExprImpl* e = vexo_expr_create_var(x);
         vexo_expr_iadd_var(e, x);
         return e;
       },
       "x +x"},
      {"x - x",
       [&] {
         ExprImpl* e = vexo_expr_create_var(x);
         vexo_expr_isub_var(e, x);
         return e;
       },
       "x -x"},
      {"big negative constant", [&] { return vexo_expr_create_add_var_int(x, Num(-pow2(70)).p()); },
       "-1180591620717411303424 +x"},
      {"names ending in -",
       [&] {
         const uint32_t l1[] = {am, b};
         const uint32_t l2[] = {am | kNeg, y | kNeg};
         return vexo_expr_create_add_raw_terms(Num(2).p(), l1, 2, Num(-1).p(), l2, 2);
       },
       "2*a-b -~a-~y"},
      {"array elements", [&] { return vexo_expr_create_add_var_var(q + 1, (q + 3) | kNeg); }, "q[0][1] +~q[1][1]"},
      {"degree-0 terms",
       [&] {
         ExprImpl* e = vexo_expr_create_raw_term(Num(4).p(), nullptr, 0, Num(3).p());
         vexo_expr_iadd_raw_term(e, Num(-4).p(), nullptr, 0);
         // Degree-0 terms print as numbers after the constant instead of being folded into it,
         // hence "3 +4 -4".
         return e;
       },
       "3 +4 -4"},
      {"constant then variables",
       [&] {
         ExprImpl* e = vexo_expr_create_add_var_var(a, q);
         // A constant added after the terms still prints first.
         vexo_expr_iadd_int(e, Num(3).p());
         return e;
       },
       "3 +a +q[0][0]"},
      {"coefficients",
       [&] {
         const uint32_t l1[] = {x, y, z};
         return vexo_expr_create_add_raw_terms(Num(-pow2(64)).p(), l1, 3, Num(-1).p(), &z, 1);
       },
       "-18446744073709551616*x*y*z -z"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Expr e(k.build());
    EXPECT_EQ(text(e.get()), k.text);
    EXPECT_EQ(e->str(), k.text);
  }
}

// An expression holds one first slot plus a list of further terms. A first slot with coefficient 0
// is absent and not counted, while a zero further term is counted. Each case lists the counted
// terms in index order.
TEST_F(ExprTest, FirstSlotRuleAndTermOrders) {
  struct Case {
    const char* name;
    std::function<ExprImpl*()> build;
    std::vector<std::string> terms;
  } cases[] = {
      {"zero first term is replaced by the second",
       [&] {
         // t1 has coefficient 0, so t2 moves into the slot instead of sitting behind an absent
         // one.
         Term t1(new_term(0, {x})), t2(new_term(1, {y}));
         return vexo_expr_create_add_term_term(t1.get(), t2.get());
       },
       {"y"}},
      {"zero term after a present first is counted",
       [&] {
         Term t1(new_term(1, {x})), t2(new_term(0, {y}));
         return vexo_expr_create_add_term_term(t1.get(), t2.get());
       },
       {"x", "0*y"}},
      {"created zero term gives no term",
       [&] {
         Term t(new_term(0, {x}));
         return vexo_expr_create_term(t.get(), 0);
       },
       {}},
      {"cleared first slot drops the count",
       [&] {
         ExprImpl* e = vexo_expr_create_add_var_var(x, y);
         clear_first(e);
         return e;
       },
       {"y"}},
      {"next push takes the cleared slot",
       [&] {
         ExprImpl* e = vexo_expr_create_add_var_var(x, y);
         clear_first(e);
         // z fills the cleared slot, and the next push, -a, is appended after y.
         vexo_expr_iadd_var(e, z);
         vexo_expr_isub_var(e, a);
         return e;
       },
       {"z", "y", "-a"}},
      {"cleared further term stays counted",
       [&] {
         ExprImpl* e = vexo_expr_create_add_var_var(x, y);
         vexo_term_mul_coeff(vexo_expr_term_at(e, 1), Num(0).p());
         return e;
       },
       {"x", "0*y"}},
      {"added further terms never fill the slot",
       [&] {
         Expr other(vexo_expr_create_add_var_var(x, b));
         vexo_expr_iadd_var(other.get(), c);
         clear_first(other.get());  // other: further b, c
         ExprImpl* e = vexo_expr_create_add_var_var(z, a);
         clear_first(e);  // e: further a
         // e's slot stays absent after adding other, whose own slot is absent: its further terms b
         // and c are appended after a.
         vexo_expr_iadd_expr(e, other.get());
         return e;
       },
       {"a", "b", "c"}},
      {"subtracted terms fill the slot first",
       [&] {
         Expr other(vexo_expr_create_add_var_var(x, b));
         vexo_expr_iadd_var(other.get(), c);
         clear_first(other.get());
         ExprImpl* e = vexo_expr_create_add_var_var(z, a);
         clear_first(e);
         // The same setup as above, but subtracting makes the first negated further term, -b, take
         // the absent slot, and -c is appended after a.
         vexo_expr_isub_expr(e, other.get());
         return e;
       },
       {"-b", "a", "-c"}},
      {"an added first term fills the slot",
       [&] {
         Expr other(vexo_expr_create_add_var_var(b, c));
         ExprImpl* e = vexo_expr_create_add_var_var(z, a);
         clear_first(e);
         // other's present first term b fills e's absent slot, and its further term c goes after
         // a.
         vexo_expr_iadd_expr(e, other.get());
         return e;
       },
       {"b", "a", "c"}},
      {"adding to a present first appends",
       [&] {
         Expr other(vexo_expr_create_add_var_var(y, z));
         ExprImpl* e = vexo_expr_create_var(x);
         vexo_expr_isub_expr(e, other.get());
         // Subtracting and then adding the same operand appends both sets of terms without
         // cancelling them.
         vexo_expr_iadd_expr(e, other.get());
         return e;
       },
       {"x", "-y", "-z", "y", "z"}},
      {"negate keeps the order and the slot",
       [&] {
         ExprImpl* e = vexo_expr_create_add_var_var(x, y);
         vexo_expr_iadd_raw_term(e, Num(0).p(), &z, 1);
         vexo_expr_isub_var(e, a);
         clear_first(e);
         // Negating keeps the slot absent and the order. The zero term still prints as "0*z", with
         // no sign.
         vexo_expr_negate(e);
         return e;
       },
       {"-y", "0*z", "a"}},
      {"copies keep the absent slot",
       [&] {
         Expr e(vexo_expr_create_add_var_var(x, y));
         clear_first(e.get());
         // The clone keeps the absent slot, so the added z fills it ahead of y.
         return vexo_expr_clone_add_var(e.get(), z);
       },
       {"z", "y"}},
      {"copy then subtract a term",
       [&] {
         Expr e(vexo_expr_create_add_var_var(x, y));
         Term t(new_term(3, {a, b}));
         return vexo_expr_clone_sub_term(e.get(), t.get());
       },
       {"x", "y", "-3*a*b"}},
      {"copy then subtract a variable into the slot",
       [&] {
         Expr e(vexo_expr_create_add_var_var(x, y));
         clear_first(e.get());
         return vexo_expr_clone_sub_var(e.get(), z);
       },
       {"-z", "y"}},
      {"copy then add a term",
       [&] {
         Expr e(vexo_expr_create_var(x));
         Term t(new_term(-2, {a}));
         return vexo_expr_clone_add_term(e.get(), t.get());
       },
       {"x", "-2*a"}},
      {"copy then add and subtract expressions",
       [&] {
         Expr e(vexo_expr_create_var(x));
         Expr f(vexo_expr_create_add_var_var(y, z));
         Expr g(vexo_expr_clone_add_expr(e.get(), f.get()));
         return vexo_expr_clone_sub_expr(g.get(), f.get());
       },
       {"x", "y", "z", "-y", "-z"}},
      {"term then negated term",
       [&] {
         Term t1(new_term(2, {x})), t2(new_term(-3, {y, z}));
         // The second term is negated on the way in, so -3*y*z becomes 3*y*z.
         return vexo_expr_create_sub_term_term(t1.get(), t2.get());
       },
       {"2*x", "3*y*z"}},
      {"term then variable",
       [&] {
         Term t(new_term(2, {x}));
         return vexo_expr_create_add_term_var(t.get(), x | kNeg);
       },
       {"2*x", "~x"}},
      {"constant minus term",
       [&] {
         Term t(new_term(2, {x}));
         // The constant 1 is not a term, so only the negated term is listed.
         return vexo_expr_create_sub_int_term(Num(1).p(), t.get());
       },
       {"-2*x"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Expr e(k.build());
    EXPECT_EQ(term_texts(e.get()), k.terms);
    EXPECT_EQ(vexo_expr_term_count(e.get()), k.terms.size());
  }
}

TEST_F(ExprTest, QueriesSkipAnAbsentFirstTerm) {
  Expr empty(vexo_expr_create());
  // The empty expression reports 0 for every query and for any degree.
  EXPECT_EQ(vexo_expr_term_count(empty.get()), 0u);
  EXPECT_EQ(vexo_expr_max_degree(empty.get()), 0u);
  for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(vexo_expr_term_count_degree(empty.get(), d), 0u);
  EXPECT_EQ(vexo_expr_has(empty.get(), x), 0);

  // Term 0 (x) is cleared; y and ~z stay as further terms.
  Expr e(vexo_expr_create_add_var_var(x, y));
  vexo_expr_iadd_var(e.get(), z | kNeg);
  clear_first(e.get());
  EXPECT_EQ(vexo_expr_has(e.get(), x), 0);
  EXPECT_EQ(vexo_expr_has(e.get(), y), 1);
  // Both y and its negation match, and z matches through ~z, so has looks at the variable whatever
  // its sign.
  EXPECT_EQ(vexo_expr_has(e.get(), y | kNeg), 1);
  EXPECT_EQ(vexo_expr_has(e.get(), z), 1);
  EXPECT_EQ(vexo_expr_has(e.get(), a), 0);
  EXPECT_EQ(vexo_expr_term_count(e.get()), 2u);
  EXPECT_EQ(vexo_expr_max_degree(e.get()), 1u);

  // A degree-0 term is a term, not part of the constant.
  vexo_expr_iadd_raw_term(e.get(), Num(5).p(), nullptr, 0);
  const uint32_t xyz[] = {x, y, z};
  vexo_expr_iadd_raw_term(e.get(), Num(0).p(), xyz, 3);
  // The constant 5 term and the zero 0*x*y*z term are both counted, so there are 2 + 2 terms while
  // the constant itself stays 0.
  EXPECT_EQ(vexo_expr_term_count(e.get()), 4u);
  EXPECT_EQ(expr_constant(e.get()), 0);
  struct Case {
    uint32_t degree;
    uint64_t count;
  } cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 0}};
  // Degree 0 counts the term 5, degree 1 counts y and ~z, and degree 3 counts the zero-coefficient
  // x*y*z.
  for (const Case& k : cases) EXPECT_EQ(vexo_expr_term_count_degree(e.get(), k.degree), k.count) << k.degree;
  EXPECT_EQ(vexo_expr_max_degree(e.get()), 3u);
  EXPECT_EQ(vexo_expr_has(e.get(), x), 1);  // in the zero-coefficient further term
  EXPECT_EQ(text(e.get()), "5 +y +~z +0*x*y*z");
}

TEST_F(ExprTest, TermData) {
  Expr e(vexo_expr_create_var(x));
  const uint32_t lits[] = {a, b | kNeg, c, z};
  vexo_expr_iadd_raw_term(e.get(), Num(-pow2(80)).p(), lits, 4);
  vexo_expr_iadd_raw_term(e.get(), Num(0).p(), nullptr, 0);

  vexo_abi_bigint coeff;
  uint32_t id0 = 0, id1 = 0;
  int32_t* more = nullptr;
  // For a one-literal term, id1 reports the empty mark and no further block is returned.
  vexo_expr_term_at_data(e.get(), 0, &coeff, &id0, &id1, &more);
  EXPECT_EQ(vexo::to_energy(coeff), 1);
  EXPECT_EQ(id0, x);
  EXPECT_EQ(id1, kEmpty);
  EXPECT_EQ(more, nullptr);

  vexo_expr_term_at_data(e.get(), 1, &coeff, &id0, &id1, &more);  // frees the old limbs
  EXPECT_EQ(coeff.sign, -1);
  // The coefficient -2^80 comes back with sign -1, and the two literals after id0 and id1 arrive
  // in a block ending in -1.
  EXPECT_EQ(vexo::to_energy(coeff), -pow2(80));
  EXPECT_EQ(id0, a);
  EXPECT_EQ(id1, b | kNeg);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more[0], static_cast<int32_t>(c));
  EXPECT_EQ(more[1], static_cast<int32_t>(z));
  EXPECT_EQ(more[2], -1);

  vexo_expr_term_at_data(e.get(), 2, &coeff, &id0, &id1, &more);
  // The degree-0 zero term has a zero coefficient with no limbs and no literals at all.
  EXPECT_EQ(coeff.sign, 0);
  EXPECT_EQ(coeff.limbs, nullptr);
  EXPECT_EQ(id0, kEmpty);
  // The caller owns the returned limbs; here they are null, which free accepts.
  std::free(coeff.limbs);
}

TEST_F(ExprTest, IndicesBeyondTheCountAreRejected) {
  Expr e(vexo_expr_create_add_var_var(x, y));
  clear_first(e.get());  // one counted term
  ASSERT_EQ(vexo_expr_term_count(e.get()), 1u);
  // After clear_first only one term is counted, so index 1 is already past the end even though two
  // terms are stored.
  EXPECT_THAT([&] { vexo_expr_term_at(e.get(), 1); },
              ThrowsMessage<std::out_of_range>(AllOf(HasSubstr("vexo_expr_term_at"), HasSubstr("index 1"))));
  vexo_abi_bigint coeff;
  uint32_t id0 = 7, id1 = 7;
  int32_t* more = nullptr;
  EXPECT_THAT([&] { vexo_expr_term_at_data(e.get(), 5, &coeff, &id0, &id1, &more); },
              ThrowsMessage<std::out_of_range>(AllOf(HasSubstr("vexo_expr_term_at_data"), HasSubstr("index 5"))));
  // id0 still holds its sentinel 7, so the failed call wrote nothing to its outputs.
  EXPECT_EQ(id0, 7u);  // nothing written
  Expr empty(vexo_expr_create());
  EXPECT_THROW(vexo_expr_term_at(empty.get(), 0), std::out_of_range);
}

// The empty-slot mark taken as a literal would hide the literals after it
// (5*x from {x, mark, z}, then 5*x*w*z once w is multiplied in) or turn a
// variable into the constant 1: every entry point that takes literals from
// the caller refuses it, and an in-place one leaves its target as it was.
TEST_F(ExprTest, EmptySlotMarkIsRefusedAsALiteral) {
  const uint32_t with_mark[] = {x, kEmpty, z};
  const uint32_t plain[] = {x, z};
  // The target is 1 + 5*x*z; every case below that writes to e must leave this text unchanged.
  Expr target(vexo_expr_create_raw_term(Num(5).p(), plain, 2, Num(1).p()));
  const std::string before = text(target.get());
  ExprImpl* const e = target.get();
  struct Case {
    const char* entry;
    std::function<void()> call;
  } cases[] = {
      {"vexo_expr_create_var", [&] { Expr{vexo_expr_create_var(kEmpty)}; }},
      {"vexo_expr_create_raw_term",
       [&] { Expr{vexo_expr_create_raw_term(Num(5).p(), with_mark, 3, Num(0).p())}; }},
      {"vexo_expr_create_add_var_var", [&] { Expr{vexo_expr_create_add_var_var(x, kEmpty)}; }},
      {"vexo_expr_create_add_var_var", [&] { Expr{vexo_expr_create_add_var_var(kEmpty, x)}; }},
      {"vexo_expr_create_add_var_int", [&] { Expr{vexo_expr_create_add_var_int(kEmpty, Num(2).p())}; }},
      {"vexo_expr_create_sub_int_var", [&] { Expr{vexo_expr_create_sub_int_var(Num(2).p(), kEmpty)}; }},
      {"vexo_expr_create_add_term_var",
       [&] {
         Term t(new_term(3, {y}));
         Expr{vexo_expr_create_add_term_var(t.get(), kEmpty)};
       }},
      {"vexo_expr_create_add_raw_terms",
       [&] { Expr{vexo_expr_create_add_raw_terms(Num(1).p(), plain, 2, Num(2).p(), with_mark, 3)}; }},
      {"vexo_expr_create_add_raw_terms",
       [&] { Expr{vexo_expr_create_add_raw_terms(Num(1).p(), with_mark, 2, Num(2).p(), plain, 2)}; }},
      {"vexo_expr_clone_add_var", [&] { Expr{vexo_expr_clone_add_var(e, kEmpty)}; }},
      {"vexo_expr_clone_sub_var", [&] { Expr{vexo_expr_clone_sub_var(e, kEmpty)}; }},
      {"vexo_expr_iadd_var", [&] { vexo_expr_iadd_var(e, kEmpty); }},
      {"vexo_expr_isub_var", [&] { vexo_expr_isub_var(e, kEmpty); }},
      {"vexo_expr_iadd_raw_term", [&] { vexo_expr_iadd_raw_term(e, Num(5).p(), with_mark, 3); }},
      {"vexo_expr_isub_raw_term", [&] { vexo_expr_isub_raw_term(e, Num(5).p(), with_mark, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The error names the entry point that refused the mark and shows the mark in hex.
    EXPECT_THAT(c.call, ThrowsMessage<std::invalid_argument>(AllOf(HasSubstr(c.entry), HasSubstr("0xFFFFFFFF"))));
    EXPECT_EQ(text(e), before) << "the target is unchanged";
  }
  // The same lists without the mark go in whole.
  Expr whole(vexo_expr_create_raw_term(Num(5).p(), plain, 2, Num(0).p()));
  EXPECT_EQ(text(whole.get()), "5*x*z");
}

// A malloc'd copy of a literal list that the caller frees right after the
// call: the library must not keep it.
struct HeapIds {
  explicit HeapIds(const std::vector<uint32_t>& lits)
      : p(static_cast<uint32_t*>(std::malloc((lits.size() + 1) * sizeof(uint32_t)))),
        n(static_cast<uint32_t>(lits.size())) {
    std::memcpy(p, lits.data(), lits.size() * sizeof(uint32_t));
  }
  // Releases the list. When the object is a temporary, as in HeapIds({x, y, z}).p, this runs at
  // the end of the full expression, right after the library call returns.
  ~HeapIds() { std::free(p); }
  uint32_t* p;
  uint32_t n;
};

TEST_F(ExprTest, OwnershipOfEveryArgumentForm) {
  // Each case consumes handles or blocks, or borrows lists that die right
  // after the call, and leaves an expression whose term 0 then grows
  // through the borrowed pointer; ASan/LSan report any leak, double free,
  // use of a freed list or write past an adopted block.
  struct Case {
    const char* name;
    std::function<ExprImpl*()> build;
    std::string text;
  } cases[] = {
      {"create_term move",
       [&] {
         // Passing 1 hands the term over to the expression; the expected text gains "*a" because
         // the loop below multiplies term 0 by a.
         return vexo_expr_create_term(new_term(2, {x, y, z}), 1);
       },
       "2*x*y*z*a"},
      {"create_term copy",
       [&] {
         Term t(new_term(2, {x, y, z}));
         // Passing 0 copies the term: t must print unchanged afterwards and is freed by its own
         // holder.
         ExprImpl* e = vexo_expr_create_term(t.get(), 0);
         EXPECT_EQ(std::string(vexo_term_str(t.get())), "2*x*y*z");
         return e;
       },
       "2*x*y*z*a"},
      {"create_move_term tight even block",
       [&] {
         // The expression adopts the tight block; growing term 0 by a must not write into it past
         // its end.
         return vexo_expr_create_move_term(Num(3).p(), x, y, tight_block({z, b}), Num(1).p());
       },
       "1 +3*x*y*z*b*a"},
      {"create_move_term no block",
       [&] { return vexo_expr_create_move_term(Num(3).p(), x, kEmpty, nullptr, Num(0).p()); }, "3*x*a"},
      {"create_move_term empty block",
       [&] { return vexo_expr_create_move_term(Num(3).p(), x, y, tight_block({}), Num(0).p()); }, "3*x*y*a"},
      {"iadd_move_term",
       [&] {
         ExprImpl* e = vexo_expr_create_int(Num(1).p());
         vexo_expr_iadd_move_term(e, Num(-2).p(), x, y, tight_block({z, b, c, z}));
         return e;
       },
       "1 -2*x*y*z*b*c*z*a"},
      {"isub_move_term",
       [&] {
         ExprImpl* e = vexo_expr_create_int(Num(1).p());
         // Subtracting with coefficient -2 stores +2.
         vexo_expr_isub_move_term(e, Num(-2).p(), x, y, tight_block({z, b}));
         return e;
       },
       "1 +2*x*y*z*b*a"},
      {"iadd_term_move",
       [&] {
         ExprImpl* e = vexo_expr_create_int(Num(1).p());
         vexo_expr_iadd_term_move(e, new_term(5, {x, y, z}));
         return e;
       },
       "1 +5*x*y*z*a"},
      {"create_add_term_term_ml",
       [&] {
         Term t2(new_term(-1, {b, c, z}));
         // _ml consumes the first handle and only reads the second, which must still print as
         // before.
         ExprImpl* e = vexo_expr_create_add_term_term_ml(new_term(4, {x, y, z}), t2.get());
         EXPECT_EQ(std::string(vexo_term_str(t2.get())), "-b*c*z");
         return e;
       },
       "4*x*y*z*a -b*c*z"},
      {"create_add_term_term_mm",
       [&] {
         return vexo_expr_create_add_term_term_mm(new_term(4, {x, y, z}), new_term(-1, {b, c, z}));
       },
       "4*x*y*z*a -b*c*z"},
      {"create_add_term_term_mm, one handle twice",
       [&] {
         TermImpl* t = new_term(4, {x, y, z});
         // The same handle is passed as both arguments; only the first copy gains "*a", so the two
         // terms end up in separate storage.
         return vexo_expr_create_add_term_term_mm(t, t);
       },
       "4*x*y*z*a +4*x*y*z"},
      {"create_add_term_term_ml, one handle twice",
       [&] {
         TermImpl* t = new_term(4, {x, y, z});
         return vexo_expr_create_add_term_term_ml(t, t);
       },
       "4*x*y*z*a +4*x*y*z"},
      {"create_raw_term",
       [&] {
         // The temporary HeapIds frees its list right after this call, so the term must have
         // copied the literals.
         return vexo_expr_create_raw_term(Num(-1).p(), HeapIds({x, y, z}).p, 3, Num(2).p());
       },
       "2 -x*y*z*a"},
      {"iadd_raw_term and isub_raw_term",
       [&] {
         ExprImpl* e = vexo_expr_create();
         vexo_expr_iadd_raw_term(e, Num(6).p(), HeapIds({x, y, z, b}).p, 4);
         vexo_expr_isub_raw_term(e, Num(6).p(), HeapIds({c, z, y}).p, 3);
         return e;
       },
       "6*x*y*z*b*a -6*c*z*y"},
      {"create_add_raw_terms",
       [&] {
         HeapIds l1({x, y, z}), l2({c});
         return vexo_expr_create_add_raw_terms(Num(1).p(), l1.p, l1.n, Num(2).p(), l2.p, l2.n);
       },
       "x*y*z*a +2*c"},
      {"term from a borrowed list",
       [&] {
         auto* list = static_cast<int32_t*>(std::malloc(3 * sizeof(int32_t)));
         list[0] = static_cast<int32_t>(z);
         list[1] = static_cast<int32_t>(b);
         list[2] = -1;
         TermImpl* t = vexo_term_create_vararray(Num(3).p(), x, y, list);
         // The list is freed before the term is used, so vexo_term_create_vararray must have
         // copied it.
         std::free(list);
         return vexo_expr_create_term(t, 1);
       },
       "3*x*y*z*b*a"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Expr e(k.build());
    // Growing term 0 through the borrowed pointer forces its literal storage to grow, so any
    // mishandled block surfaces under ASan.
    vexo_term_mul_var(vexo_expr_term_at(e.get(), 0), a);
    EXPECT_EQ(text(e.get()), k.text);
  }
  // A null handle is accepted by destroy.
  vexo_expr_destroy(nullptr);
}

TEST_F(ExprTest, OperandsThatAliasTheTarget) {
  {
    Expr e(vexo_expr_create_add_var_int(x, Num(3).p()));
    const uint32_t yz[] = {y, z, a};
    vexo_expr_iadd_raw_term(e.get(), Num(2).p(), yz, 3);
    // Adding e to itself doubles the constant 3 to 6 and appends the four-term snapshot once, so
    // the loop does not run over terms it has just added.
    vexo_expr_iadd_expr(e.get(), e.get());
    EXPECT_EQ(text(e.get()), "6 +x +2*y*z*a +x +2*y*z*a");
    vexo_expr_isub_expr(e.get(), e.get());
    // Subtracting e from itself brings the constant 6 to 0 and appends negated copies of all four
    // terms.
    EXPECT_EQ(text(e.get()), "x +2*y*z*a +x +2*y*z*a -x -2*y*z*a -x -2*y*z*a");
    EXPECT_EQ(expr_constant(e.get()), 0);
  }
  {
    // With the first slot absent, the first negated copy takes it.
    Expr e(vexo_expr_create_add_var_var(x, b));
    vexo_expr_iadd_var(e.get(), c);
    clear_first(e.get());
    Expr doubled(vexo_expr_clone_add_expr(e.get(), e.get()));
    EXPECT_THAT(term_texts(doubled.get()), ElementsAre("b", "c", "b", "c"));
    Expr zero(vexo_expr_clone_sub_expr(e.get(), e.get()));
    // The slot is absent: -b takes it, then b, c follow, then -c is appended at the end.
    EXPECT_THAT(term_texts(zero.get()), ElementsAre("-b", "b", "c", "-c"));
    vexo_expr_isub_expr(e.get(), e.get());
    EXPECT_THAT(term_texts(e.get()), ElementsAre("-b", "b", "c", "-c"));
  }
  {
    // A borrowed term of the same expression pushed back into it, while the
    // further terms sit at exactly their length (a copy), so the push
    // reallocates under the argument.
    Expr src(vexo_expr_create_add_var_var(x, y));
    const uint32_t lits[] = {a, b, c};
    vexo_expr_iadd_raw_term(src.get(), Num(7).p(), lits, 3);
    Expr e(vexo_expr_clone(src.get()));
    ASSERT_EQ(e->rest_terms.capacity(), e->rest_terms.size());
    // Term 2 is 7*a*b*c. The push reallocates rest_terms while the argument still points into
    // them, so the term must be read before the storage moves.
    vexo_expr_iadd_term(e.get(), vexo_expr_term_at(e.get(), 2));
    // After the push, index 3 is the copy just added, and it is subtracted back out as a new term.
    vexo_expr_isub_term(e.get(), vexo_expr_term_at(e.get(), 3));
    EXPECT_EQ(text(e.get()), "x +y +7*a*b*c +7*a*b*c -7*a*b*c");
  }
  {
    Term t(new_term(2, {x, y, z}));
    // Squaring a term by itself: the coefficient 2*2 = 4, and the literal list is repeated after
    // itself.
    vexo_term_mul_term_move(t.get(), t.get());
    EXPECT_EQ(std::string(vexo_term_str(t.get())), "4*x*y*z*x*y*z");
  }
}

TEST_F(ExprTest, NumbersThroughTheCarrier) {
  // The carrier's own encodings: 2^64 + 5 as two limbs with sign -1, a
  // non-canonical record with high zero limbs.
  uint64_t limbs_a[] = {5, 1};
  // Limbs are least significant first, so {5, 1} is 1*2^64 + 5, made negative by sign -1.
  const vexo_abi_bigint neg_big{-1, 2, limbs_a};
  uint64_t limbs_b[] = {7, 0, 0};
  // High zero limbs must not change the value: this record reads as 7.
  const vexo_abi_bigint seven{1, 3, limbs_b};
  Expr e(vexo_expr_create_int(&neg_big));
  EXPECT_EQ(expr_constant(e.get()), -(pow2(64) + 5));
  vexo_expr_iadd_int(e.get(), Num(pow2(64)).p());
  EXPECT_EQ(expr_constant(e.get()), -5);
  vexo_expr_isub_int(e.get(), Num(-pow2(70)).p());
  // -5 - (-2^70) = 2^70 - 5, which prints as 1180591620717411303419 below.
  EXPECT_EQ(expr_constant(e.get()), pow2(70) - 5);
  vexo_expr_iadd_raw_term(e.get(), &seven, &x, 1);
  // Subtracting -(2^64 + 5) gives y the coefficient 2^64 + 5 = 18446744073709551621.
  vexo_expr_isub_raw_term(e.get(), &neg_big, &y, 1);
  EXPECT_EQ(text(e.get()), "1180591620717411303419 +7*x +18446744073709551621*y");
  Expr f(vexo_expr_clone_sub_int(e.get(), Num(pow2(70)).p()));
  Expr g(vexo_expr_clone_add_int(f.get(), &neg_big));
  EXPECT_EQ(expr_constant(f.get()), -5);
  // f's constant is (2^70 - 5) - 2^70 = -5, and g adds -(2^64 + 5) to reach -(2^64 + 10).
  EXPECT_EQ(expr_constant(g.get()), -(pow2(64) + 10));
  EXPECT_EQ(term_coeff(vexo_expr_term_at(g.get(), 1)), pow2(64) + 5);

  vexo_expr_negate(g.get());
  vexo_abi_bigint out;
  vexo_expr_constant(g.get(), &out);
  vexo_expr_constant(g.get(), &out);  // the first limbs are freed (LSan)
  EXPECT_EQ(out.sign, 1);
  ASSERT_EQ(out.limb_count, 2u);
  // After negating, the constant 2^64 + 10 comes back as limbs {10, 1} with sign 1.
  EXPECT_EQ(out.limbs[0], 10u);
  EXPECT_EQ(out.limbs[1], 1u);
  Expr zero(vexo_expr_create());
  vexo_expr_constant(zero.get(), &out);
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.limb_count, 0u);
  // Zero is returned with sign 0, no limbs and a null pointer.
  EXPECT_EQ(out.limbs, nullptr);
}

TEST_F(ExprTest, NegatesManyFurtherTerms) {
  // 1500 further terms take the parallel path when there are workers; the
  // text must not depend on the worker count.
  const uint64_t shape[] = {50};
  const uint32_t v = vexo_new_var_array("v", shape, 1);
  Expr e(vexo_expr_create_int(Num(-9).p()));
  std::string want = "9";
  for (uint32_t i = 0; i < 1501; ++i) {
    // Every seventh coefficient is 0; the others alternate in sign with magnitude 2^(i%90) + i.
    // For i = 1 that is 1*(2 + 1) = 3, which prints as -3*v[1] after negation.
    const energy_t coeff = (i % 7 == 0) ? energy_t(0) : (i % 2 ? 1 : -1) * (pow2(i % 90) + i);
    const uint32_t lit = v + i % 50;
    vexo_expr_iadd_raw_term(e.get(), Num(coeff).p(), &lit, 1);
    // i = 0 has coefficient 0, so it is never printed; i = 1 then fills the slot, which leaves
    // 1499 further terms.
    if (i == 0) continue;  // a zero first term: the slot stays absent
    const energy_t neg = -coeff;
    const std::string name = "v[" + std::to_string(i % 50) + "]";
    if (neg == 1) {
      want += " +" + name;
    } else if (neg == -1) {
      want += " -" + name;
    } else {
      // Zero coefficients also land here, since -0 is neither 1 nor -1, and print as "+0*v[k]".
      want += (neg < 0 ? " " : " +") + neg.str() + "*" + name;
    }
  }
  ASSERT_EQ(e->rest_terms.size(), 1499u);
  vexo_expr_negate(e.get());
  EXPECT_EQ(text(e.get()), want);
}

TEST_F(ExprTest, CopyAndMoveOfTheClass) {
  ExprImpl src(x);
  src.constant = 4;
  src.push_term(TermImpl(3, std::vector<uint32_t>{a, b, c}.data(), 3));
  src.push_term(TermImpl(-1, &y, 1));
  src.rest_terms.reserve(10);
  ExprImpl copy(src);
  // The copy's capacity matches the two terms, not the 10 reserved in the source.
  EXPECT_EQ(copy.rest_terms.capacity(), 2u);
  // The literal block past the first two literals is duplicated, not shared with the source.
  EXPECT_NE(copy.rest_terms[0].vars.more, src.rest_terms[0].vars.more);
  EXPECT_EQ(copy.str(), "4 +x +3*a*b*c -y");

  ExprImpl moved(std::move(src));
  EXPECT_EQ(moved.str(), "4 +x +3*a*b*c -y");
  EXPECT_EQ(src.str(), "0");
  // The moved-from object is left empty: no first-slot literal (-1), no further terms, and text
  // "0".
  EXPECT_EQ(src.first_term.vars.id0, -1);
  EXPECT_TRUE(src.rest_terms.empty());

  copy = std::move(moved);  // the target's former terms are released (LSan)
  EXPECT_EQ(copy.str(), "4 +x +3*a*b*c -y");
  ExprImpl assigned(z);
  assigned = copy;
  EXPECT_EQ(assigned.str(), "4 +x +3*a*b*c -y");

  ExprImpl sized;
  sized.rest_terms.resize(2);
  // Index 0 writes the first slot and indices 1..n write rest_terms, so after resize(2) the
  // highest index is 2, and the writes may come in any order.
  sized.write_term(0, TermImpl(2, &x, 1));
  sized.write_term(2, TermImpl(5, &z, 1));
  sized.write_term(1, TermImpl(-1, &y, 1));
  EXPECT_EQ(sized.str(), "2*x -y +5*z");
  EXPECT_EQ(sized.flat_term_ptrs().size(), 3u);
}

}  // namespace
