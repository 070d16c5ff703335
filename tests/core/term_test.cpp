// Terms through the C interface: text forms, construction from slots and
// lists, the index check, exact division, products (in place and on the
// same handle), and coefficients beyond 64 bits or negative through the
// carrier.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/carrier_support.hpp"
#include "core/term_impl.hpp"
#include "vexo/vexo.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vexo::energy_t;
using vexo_test::make_term;
using vexo_test::Num;
using vexo_test::pow2;
using vexo_test::Term;
using vexo_test::term_coeff;

// Negation bit: TextForms shows a literal ORed with it printed with a leading "~".
constexpr uint32_t kNeg = 0x80000000u;
// The slot constructors read this mark as "no literal". In the var-var cases it drops that slot
// and keeps the other id, or leaves no literals at all.
constexpr uint32_t kEmpty = 0xffffffffu;

// Reads the literals back through the C accessors in position order, so checks compare order and
// repeats, not just membership.
std::vector<uint32_t> literals(const TermImpl* t) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < vexo_term_degree(t); ++i) out.push_back(vexo_term_var_at(t, i));
  return out;
}

// SetUp resets the variable registry before registering, so each test sees the same fresh ids. The
// names ending in "-" test how text joins where one name ends and the next begins. The text cases
// show q + 1 printing as q[0][1] and q + 2 as q[1][0], so the 2x2 array's elements take
// consecutive ids from q onward in row-major order.
class TermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexo_var_reset();
    x = vexo_new_var("x");
    y = vexo_new_var("y");
    z = vexo_new_var("z");
    am = vexo_new_var("a-");
    bm = vexo_new_var("b-");
    const uint64_t shape[] = {2, 2};
    q = vexo_new_var_array("q", shape, 2);
  }
  uint32_t x, y, z, am, bm, q;
};

// Each case must print the same through the C string and through str(). A coefficient of 1 prints
// no factor, and -1 prints only "-". A zero with literals keeps them, as in "0*x". No "*" is
// written after a name ending in "-", so 2, a-, y gives "2*a-y". Coefficients past 64 bits print
// in full decimal.
TEST_F(TermTest, TextForms) {
  const energy_t big = pow2(70);
  struct Case {
    energy_t coeff;
    std::vector<uint32_t> lits;
    std::string text;
  } cases[] = {
      {3, {x, y | kNeg}, "3*x*~y"},
      {-1, {x, y}, "-x*y"},
      {1, {x}, "x"},
      {-1, {x}, "-x"},
      {0, {x}, "0*x"},
      {-5, {}, "-5"},
      {0, {}, "0"},
      {1, {}, "1"},
      {2, {am, y}, "2*a-y"},
      {1, {am, bm, z}, "a-b-z"},
      {-1, {am | kNeg, y}, "-~a-y"},
      {-2, {x, am}, "-2*x*a-"},
      {1, {y, am, y | kNeg}, "y*a-~y"},
      {-3, {x, y, x, y, x}, "-3*x*y*x*y*x"},
      {1, {q + 2, (q + 1) | kNeg}, "q[1][0]*~q[0][1]"},
      {big, {x}, "1180591620717411303424*x"},
      {-big - 1, {x, y | kNeg}, "-1180591620717411303425*x*~y"},
      {-big, {}, "-1180591620717411303424"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Term t = make_term(c.coeff, c.lits);
    EXPECT_EQ(std::string(vexo_term_str(t.get())), c.text);
    EXPECT_EQ(t->str(), c.text);
  }
}

// vexo_term_create_vararray takes two leading ids plus an optional list ended by -1. A null
// pointer and an empty list both give only the two ids, and any listed ids follow them in order.
TEST_F(TermTest, CreatesFromSlotsAndLists) {
  const int32_t list0[] = {-1};
  const int32_t list1[] = {12, -1};
  const int32_t list3[] = {12, 13, 14, -1};
  struct Case {
    const char* name;
    Term term;
    std::vector<uint32_t> lits;
  };
  std::vector<Case> cases;
  cases.push_back({"constant", Term(vexo_term_create(Num(4).p())), {}});
  cases.push_back({"var", Term(vexo_term_create_var(Num(4).p(), x | kNeg)), {x | kNeg}});
  cases.push_back({"var var", Term(vexo_term_create_var_var(Num(4).p(), x, y)), {x, y}});
  cases.push_back({"empty, var", Term(vexo_term_create_var_var(Num(4).p(), kEmpty, 5)), {5}});
  cases.push_back({"var, empty", Term(vexo_term_create_var_var(Num(4).p(), 5, kEmpty)), {5}});
  cases.push_back({"empty, empty", Term(vexo_term_create_var_var(Num(4).p(), kEmpty, kEmpty)), {}});
  cases.push_back({"no list", Term(vexo_term_create_vararray(Num(4).p(), 10, 11, nullptr)), {10, 11}});
  cases.push_back({"list of 0", Term(vexo_term_create_vararray(Num(4).p(), 10, 11, list0)), {10, 11}});
  cases.push_back({"list of 1", Term(vexo_term_create_vararray(Num(4).p(), 10, 11, list1)), {10, 11, 12}});
  cases.push_back({"list of 3", Term(vexo_term_create_vararray(Num(4).p(), 10, 11, list3)), {10, 11, 12, 13, 14}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is built with a coefficient of 4, so reading 4 back shows the coefficient went
    // through the carrier unchanged for every shape.
    EXPECT_EQ(term_coeff(c.term.get()), 4);
    EXPECT_EQ(literals(c.term.get()), c.lits);
    // Appending afterwards stays in bounds (ASan) and keeps the order.
    for (uint32_t k = 0; k < 5; ++k) {
      vexo_term_mul_var(c.term.get(), 200 + k);
      c.lits.push_back(200 + k);
    }
    EXPECT_EQ(literals(c.term.get()), c.lits);
  }
  EXPECT_EQ(list3[3], -1);  // the caller's list is only read
}

// The empty-slot mark is not a literal: creating a term on it, or
// multiplying one by it at any degree (inline slots or the block), raises
// and leaves the term as it was. Raw slots keep taking it as "empty".
TEST_F(TermTest, EmptySlotMarkIsRefusedAsALiteral) {
  // The message must name the entry point and the mark in uppercase hex.
  EXPECT_THAT([] { Term t(vexo_term_create_var(Num(5).p(), kEmpty)); },
              ThrowsMessage<std::invalid_argument>(HasSubstr("vexo_term_create_var: 0xFFFFFFFF")));
  struct Case {
    std::vector<uint32_t> lits;
  } cases[] = {{{}}, {{x}}, {{x, y}}, {{x, y, z}}, {{x, y, z, x | kNeg}}};
  // Degrees 0 through 4 try the refusal at each literal count, from none up to two beyond the
  // inline slots.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lits.size());
    Term t = make_term(5, c.lits);
    EXPECT_THAT([&] { vexo_term_mul_var(t.get(), kEmpty); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("vexo_term_mul_var: 0xFFFFFFFF")));
    EXPECT_EQ(literals(t.get()), c.lits);
    // The next literal lands right after the old ones, not past a hidden slot.
    vexo_term_mul_var(t.get(), am);
    std::vector<uint32_t> want = c.lits;
    want.push_back(am);
    EXPECT_EQ(literals(t.get()), want);
  }
}

// The first index equal to the degree is already out of range. The message must carry the function
// name and the index in decimal, so 0xffffffff must appear as 4294967295.
TEST_F(TermTest, IndexBeyondTheDegreeIsRejected) {
  struct Case {
    std::vector<uint32_t> lits;
    uint32_t index;
  } cases[] = {{{}, 0}, {{x}, 1}, {{x, y}, 2}, {{x, y, z}, 3}, {{x, y, z}, 0xffffffffu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lits.size());
    Term t = make_term(1, c.lits);
    EXPECT_THAT(
        [&] { vexo_term_var_at(t.get(), c.index); },
        ThrowsMessage<std::out_of_range>(AllOf(HasSubstr("vexo_term_var_at"), HasSubstr(std::to_string(c.index)))));
  }
}

// Division is exact or refused. On any error the coefficient stays as it was, and the literals are
// never touched. A zero divisor is refused even for a zero coefficient, while 0 / 5 succeeds.
// Examples: -2^70 / 2^66 = -16, and 3*2^130 / -3 = -2^130.
TEST_F(TermTest, ExactDivision) {
  struct Case {
    energy_t coeff;
    energy_t k;
    energy_t result;  // the coefficient afterwards
    const char* error;
  } cases[] = {
      {6, 4, 6, "Indivisible division in Term"},
      {6, -3, -2, nullptr},
      {-7, 2, -7, "Indivisible division in Term"},
      {6, 0, 6, "Division by zero"},
      {0, 0, 0, "Division by zero"},
      {0, 5, 0, nullptr},
      {-pow2(70), pow2(66), -16, nullptr},
      {pow2(70) + 1, pow2(66), pow2(70) + 1, "Indivisible division in Term"},
      {pow2(130) * 3, -3, -pow2(130), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coeff.str() + " / " + c.k.str());
    Term t = make_term(c.coeff, {x});
    Num k(c.k);
    if (c.error != nullptr) {
      EXPECT_THAT([&] { vexo_term_div_coeff(t.get(), k.p()); }, ThrowsMessage<std::runtime_error>(HasSubstr(c.error)));
    } else {
      vexo_term_div_coeff(t.get(), k.p());
    }
    EXPECT_EQ(term_coeff(t.get()), c.result);
    EXPECT_EQ(literals(t.get()), std::vector<uint32_t>{x});
  }
}

// vexo_term_mul_term returns a new term: the product of the coefficients, with a's literals
// followed by b's. Both operands stay as they were. The move form writes into its first operand
// and returns that same handle.
TEST_F(TermTest, Products) {
  Term a = make_term(2, {x, y});
  Term b = make_term(3, {y, z});
  Term p(vexo_term_mul_term(a.get(), b.get()));
  EXPECT_EQ(std::string(vexo_term_str(p.get())), "6*x*y*y*z");
  EXPECT_EQ(std::string(vexo_term_str(a.get())), "2*x*y");
  EXPECT_EQ(std::string(vexo_term_str(b.get())), "3*y*z");

  EXPECT_EQ(vexo_term_mul_term_move(a.get(), b.get()), a.get());
  EXPECT_EQ(std::string(vexo_term_str(a.get())), "6*x*y*y*z");
  EXPECT_EQ(std::string(vexo_term_str(b.get())), "3*y*z");

  Term big = make_term(pow2(64), {x});
  Term neg = make_term(-pow2(64), {z, y, x});
  // 2^64 * -2^64 = -2^128, past 64 bits. The literals keep their order and repeats (x, then z y
  // x), with no sorting or merging.
  Term huge(vexo_term_mul_term(big.get(), neg.get()));
  EXPECT_EQ(term_coeff(huge.get()), -pow2(128));
  EXPECT_EQ(literals(huge.get()), (std::vector<uint32_t>{x, z, y, x}));
}

TEST_F(TermTest, ProductOfATermWithItself) {
  // The operand is read as it stood: inline-only and block-holding terms.
  struct Case {
    energy_t coeff;
    std::vector<uint32_t> lits;
  } cases[] = {{-3, {}}, {2, {x}}, {2, {x, y}}, {-5, {x, y, z}}, {pow2(65), {x, y, z, x}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lits.size());
    Term t = make_term(c.coeff, c.lits);
    // Multiplying a term by itself squares the coefficient (-3 gives 9) and repeats the literal
    // list. The following mul_var checks that the grown storage takes one more literal.
    EXPECT_EQ(vexo_term_mul_term_move(t.get(), t.get()), t.get());
    std::vector<uint32_t> twice = c.lits;
    twice.insert(twice.end(), c.lits.begin(), c.lits.end());
    EXPECT_EQ(term_coeff(t.get()), c.coeff * c.coeff);
    EXPECT_EQ(literals(t.get()), twice);
    vexo_term_mul_var(t.get(), z);
    EXPECT_EQ(vexo_term_degree(t.get()), twice.size() + 1);
  }
}

// Here big is 2^100 + 3. Multiplying -big by -2^64 gives +big*2^64, and negating flips it back.
// These values are well past 64 bits, so three limbs are reported.
TEST_F(TermTest, CoefficientsThroughTheCarrier) {
  const energy_t big = pow2(100) + 3;
  Term t(vexo_term_create_var(Num(-big).p(), x));
  EXPECT_EQ(term_coeff(t.get()), -big);
  vexo_term_mul_coeff(t.get(), Num(-pow2(64)).p());
  EXPECT_EQ(term_coeff(t.get()), big * pow2(64));
  vexo_term_negate(t.get());
  EXPECT_EQ(term_coeff(t.get()), -big * pow2(64));

  // The out record is reused: its old limbs are freed (LSan) and a zero
  // coefficient leaves the empty record.
  vexo_abi_bigint out;
  vexo_term_coeff(t.get(), &out);
  EXPECT_EQ(out.sign, -1);
  EXPECT_EQ(out.limb_count, 3u);
  vexo_term_coeff(t.get(), &out);
  vexo_term_mul_coeff(t.get(), Num(0).p());
  vexo_term_coeff(t.get(), &out);
  EXPECT_EQ(out.sign, 0);
  EXPECT_EQ(out.limb_count, 0u);
  EXPECT_EQ(out.limbs, nullptr);
}

// The clone gets its own block (the more pointers differ), so pushing to it and negating it leave
// the source's text unchanged. Destroy accepts a null handle.
TEST_F(TermTest, ClonesAreIndependent) {
  Term t = make_term(5, {x, y, z});
  Term c(vexo_term_clone(t.get()));
  EXPECT_NE(c->vars.more, t->vars.more);
  vexo_term_mul_var(c.get(), x);
  vexo_term_negate(c.get());
  EXPECT_EQ(std::string(vexo_term_str(t.get())), "5*x*y*z");
  EXPECT_EQ(std::string(vexo_term_str(c.get())), "-5*x*y*z*x");
  vexo_term_destroy(nullptr);
}

// The moved-from term is left with coefficient 0, no literals and no block. Copy assignment and
// self-move assignment both leave the full text.
TEST_F(TermTest, MoveLeavesAnEmptyTerm) {
  TermImpl a(7, std::vector<uint32_t>{x, y, z}.data(), 3);
  TermImpl b(std::move(a));
  EXPECT_EQ(a.coeff, 0);
  EXPECT_EQ(a.degree(), 0u);
  EXPECT_EQ(a.vars.more, nullptr);
  EXPECT_EQ(b.str(), "7*x*y*z");
  a = b;
  b = std::move(b);
  EXPECT_EQ(a.str(), "7*x*y*z");
  EXPECT_EQ(b.str(), "7*x*y*z");
}

// An integer variable of span 1 registers its one variable under the name
// as passed, so an empty name gives a literal whose display text is empty;
// the text so far can then be empty when the second literal is written.
TEST_F(TermTest, TextAfterAnEmptyFirstName) {
  // A variable of span 0..1 is a single variable under its bare name, here empty. It is created
  // only to get a literal with empty text.
  ExprImpl* ve = nullptr;
  VarIntImpl* v = vexo_varint_create("", Num(0).p(), Num(1).p(), &ve);
  const uint32_t e = vexo_varint_var(v, 0);
  struct Case {
    energy_t coeff;
    std::vector<uint32_t> lits;
    std::string text;
  } cases[] = {
      {1, {e, y}, "*y"},
      {-1, {e, y}, "-y"},
      {2, {e, y}, "2**y"},
      {1, {e}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Term t = make_term(c.coeff, c.lits);
    EXPECT_EQ(std::string(vexo_term_str(t.get())), c.text);
    // The expression built from the term must print exactly the term's text.
    ExprImpl* expr = vexo_expr_create_term(t.get(), 0);
    EXPECT_EQ(std::string(vexo_expr_str(expr)), c.text);
    vexo_expr_destroy(expr);
  }
  // Both the expression handed back at creation and the variable are released here.
  vexo_expr_destroy(ve);
  vexo_varint_destroy(v);
}

}  // namespace
