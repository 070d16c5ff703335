// Element-wise addition and subtraction: every flat in-place function over
// one fixture, element type codes, term records read in place or taken
// over, the handle forms with every right kind (in place and out of place
// agreeing), their messages, size pairing, and operands that are elements
// of the destination.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/arith_support.hpp"
#include "core/term_impl.hpp"

namespace {

using namespace vexo_test;
using testing::ElementsAre;
using testing::ThrowsMessage;

class FlatAddSubTest : public ArithFixture {};

// Each case goes through expect_on_base, so every function is checked twice: once on [x, 1 + y]
// with n = 2, and once with n = 0, where the same element objects must remain and their texts must
// not change.
TEST_F(FlatAddSubTest, EveryFunctionOnOneFixture) {
  // zero is a term with coefficient 0 over c. Through the flat code 2 buffer it is appended as it
  // is ("1 +y +0*c"). Converted through a Term array in ArrayAddSubTest, it adds nothing.
  Term t = make_term(3, {a, b}), zero = make_term(0, {c});
  Expr f = make_expr(2, {{-1, {z}}});
  Expr g = make_expr(0, {{3, {c}}});
  // For code 0, element i of the destination meets exprs[i]. x gets f = 2 - z, giving "2 +x -z",
  // and 1 + y gets g = 3*c, giving "1 +y +3*c".
  const ExprImpl* exprs[] = {f.get(), g.get()};
  // The code 1 buffer holds literals, not expressions; negated() sets the negation bit, so the
  // second element receives ~b.
  const uint32_t lits[] = {a, negated(b)};
  const TermImpl* terms[] = {t.get(), zero.get()};
  // The integer is passed by pointer through p(). Adding 5 to [x, 1 + y] moves only the constants:
  // 0 + 5 and 1 + 5 give "5 +x" and "6 +y".
  Num five(5);

  // The name labels failures through SCOPED_TRACE. run receives the destination buffer and an
  // element count, so expect_on_base can call it with 2 and then with 0.
  struct Case {
    const char* name;
    ListRun run;
    std::vector<std::string> expect;  // from [x, 1 + y]
  } cases[] = {
      {"iadd_var", [&](auto d, auto n) { vexo_array_iadd_var(d, negated(z), n); }, {"x +~z", "1 +y +~z"}},
      {"isub_var", [&](auto d, auto n) { vexo_array_isub_var(d, z, n); }, {"x -z", "1 +y -z"}},
      {"iadd_term", [&](auto d, auto n) { vexo_array_iadd_term(d, t.get(), n); }, {"x +3*a*b", "1 +y +3*a*b"}},
      {"isub_term", [&](auto d, auto n) { vexo_array_isub_term(d, t.get(), n); }, {"x -3*a*b", "1 +y -3*a*b"}},
      {"iadd_int", [&](auto d, auto n) { vexo_array_iadd_int(d, five.p(), n); }, {"5 +x", "6 +y"}},
      {"isub_int", [&](auto d, auto n) { vexo_array_isub_int(d, five.p(), n); }, {"-5 +x", "-4 +y"}},
      {"iadd_expr", [&](auto d, auto n) { vexo_array_iadd_expr(d, f.get(), n); }, {"2 +x -z", "3 +y -z"}},
      {"isub_expr", [&](auto d, auto n) { vexo_array_isub_expr(d, f.get(), n); }, {"-2 +x +z", "-1 +y +z"}},
      {"iadd code 0", [&](auto d, auto n) { vexo_array_iadd(d, exprs, 0, n); }, {"2 +x -z", "1 +y +3*c"}},
      {"isub code 0", [&](auto d, auto n) { vexo_array_isub(d, exprs, 0, n); }, {"-2 +x +z", "1 +y -3*c"}},
      {"iadd code 1", [&](auto d, auto n) { vexo_array_iadd(d, lits, 1, n); }, {"x +a", "1 +y +~b"}},
      {"isub code 1", [&](auto d, auto n) { vexo_array_isub(d, lits, 1, n); }, {"x -a", "1 +y -~b"}},
      // A zero term is appended as it is once the first slot is taken.
      {"iadd code 2", [&](auto d, auto n) { vexo_array_iadd(d, terms, 2, n); }, {"x +3*a*b", "1 +y +0*c"}},
      {"isub code 2", [&](auto d, auto n) { vexo_array_isub(d, terms, 2, n); }, {"x -3*a*b", "1 +y +0*c"}},
      {"iadd_term_array_direct",
       [&](auto d, auto n) {
         // A fresh vector is built on every call because expect_on_base runs each case twice. For
         // the move forms, the first run takes over the records' literal blocks, and the second
         // run must not see those emptied records.
         auto r = records();
         vexo_array_iadd_term_array_direct(d, r.data(), n);
       },
       {"x +2*a*b*c", "1 +y -z"}},
      {"isub_term_array_direct",
       [&](auto d, auto n) {
         auto r = records();
         vexo_array_isub_term_array_direct(d, r.data(), n);
       },
       {"x -2*a*b*c", "1 +y +z"}},
      {"iadd_term_array_move",
       [&](auto d, auto n) {
         // The second record is -1*z, which is why the second element gets "-z" here and "+z" in
         // the subtract forms.
         auto r = records();
         vexo_array_iadd_term_array_move(d, r.data(), n);
       },
       {"x +2*a*b*c", "1 +y -z"}},
      {"isub_term_array_move",
       [&](auto d, auto n) {
         auto r = records();
         vexo_array_isub_term_array_move(d, r.data(), n);
       },
       {"x -2*a*b*c", "1 +y +z"}},
  };
  // The table order does not matter: each case starts from a new base_list, so no case sees
  // another's changes.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    expect_on_base(k.run, k.expect);
  }
  // The operands are only read.
  EXPECT_EQ(expr_text(f.get()), "2 -z");
  // After all eighteen cases, neither shared operand has changed. This includes the move and
  // direct record forms, which build their own records.
  EXPECT_EQ(text_of(t.get()), "3*a*b");
}

// The destination has the constant 4 and no terms. Adding the same term twice keeps two separate
// terms instead of merging them into 6*a, as the term count of 2 confirms.
TEST_F(FlatAddSubTest, TermIntoAnEmptyExpressionTakesTheFirstSlot) {
  ExprList dst = list(make_expr(4));
  Term t = make_term(3, {a});
  vexo_array_iadd_term(dst.p.data(), t.get(), 1);
  vexo_array_iadd_term(dst.p.data(), t.get(), 1);
  EXPECT_EQ(dst.texts()[0], "4 +3*a +3*a");
  EXPECT_EQ(vexo_expr_term_count(dst.p[0]), 2u);
}

// The buffer is null, so these codes must not read it. Both directions must leave [x, 1 + y] as it
// was for every code outside 0 to 2, including a negative one.
TEST_F(FlatAddSubTest, UnknownElementCodesChangeNothing) {
  for (int code : {3, 4, 5, -1}) {
    SCOPED_TRACE(code);
    ExprList dst = base_list();
    vexo_array_iadd(dst.p.data(), nullptr, code, dst.n());
    vexo_array_isub(dst.p.data(), nullptr, code, dst.n());
    EXPECT_THAT(dst.texts(), ElementsAre("x", "1 +y"));
  }
}

// All four combinations of direct or move with add or subtract run on the same five records. The
// records are then checked for what each form leaves behind.
TEST_F(FlatAddSubTest, RecordsReadInPlaceOrTakenOver) {
  // Records of 0 to 4 literals; the block starts at the third literal.
  const uint32_t ids[] = {a, b, c, x};
  for (bool move : {false, true}) {
    for (bool subtract : {false, true}) {
      SCOPED_TRACE(std::string(move ? "move" : "direct") + (subtract ? " sub" : " add"));
      std::vector<TermImpl> records;
      // Record k has coefficient k + 1 and the first k literals of ids. For k = 3 that gives
      // 4*a*b*c, with c stored in the separate block.
      for (uint32_t k = 0; k <= 4; ++k) records.emplace_back(k + 1, ids, k);
      // The block pointers are saved before the call. The direct forms must leave each pointer as
      // it was; the move forms must leave it null.
      std::vector<int32_t*> blocks;
      for (const TermImpl& r : records) blocks.push_back(r.vars.more);
      std::vector<Expr> es;
      // Five equal destinations 1 + y, one for each record, so element k shows record k alone.
      for (int i = 0; i < 5; ++i) es.push_back(make_expr(1, {{1, {y}}}));
      ExprList dst(std::move(es));
      if (move) {
        (subtract ? vexo_array_isub_term_array_move : vexo_array_iadd_term_array_move)(dst.p.data(),
                                                                                     records.data(), 5);
      } else {
        (subtract ? vexo_array_isub_term_array_direct : vexo_array_iadd_term_array_direct)(dst.p.data(),
                                                                                         records.data(), 5);
      }
      const std::string sign = subtract ? "-" : "+";
      EXPECT_THAT(dst.texts(), ElementsAre("1 +y " + sign + "1", "1 +y " + sign + "2*a", "1 +y " + sign + "3*a*b",
                                           "1 +y " + sign + "4*a*b*c", "1 +y " + sign + "5*a*b*c*x"));
      for (uint32_t k = 0; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const TermImpl& r = records[k];
        // Coefficient and inline literals stay; a taken block is gone.
        EXPECT_EQ(r.coeff, k + 1);
        // An unused inline literal slot holds -1. Record 0 has neither literal slot filled, and
        // record 1 has only id0.
        EXPECT_EQ(r.vars.id0, k >= 1 ? static_cast<int32_t>(a) : -1);
        EXPECT_EQ(r.vars.id1, k >= 2 ? static_cast<int32_t>(b) : -1);
        EXPECT_EQ(r.vars.more, move ? nullptr : blocks[k]);
        // Only a block the direct form left in place can still be read. Its first entry is the
        // third literal, c.
        if (!move && k >= 3) {
          EXPECT_EQ(r.vars.more[0], static_cast<int32_t>(c));
        }
      }
    }
  }
}

// The term_array functions take records as a plain array of TermImpl by value, so this test pins
// the record size and field offsets that array depends on.
TEST(TermRecordLayout, FortyEightBytesWithTheLiteralsAtThirtyTwo) {
  TermImpl r;
  const char* base = reinterpret_cast<const char*>(&r);
  EXPECT_EQ(sizeof(TermImpl), 48u);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.vars.id0) - base, 32);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.vars.id1) - base, 36);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.vars.more) - base, 40);
}

// Each element is added to itself. Terms are not merged (x +x), while the constants combine: 1 + 1
// gives 2, and 1 - 1 gives 0, which leaves "y -y" with no constant.
TEST_F(FlatAddSubTest, SourceElementThatIsTheDestinationElement) {
  ExprList dst = base_list();
  vexo_array_iadd(dst.p.data(), dst.p.data(), 0, dst.n());
  EXPECT_THAT(dst.texts(), ElementsAre("x +x", "2 +y +y"));
  ExprList sub = base_list();
  vexo_array_isub(sub.p.data(), sub.p.data(), 0, sub.n());
  EXPECT_THAT(sub.texts(), ElementsAre("x -x", "y -y"));
}

// The one-operand expression is an element of the destination: every
// element gets it as it stood before the call, as out of place.
TEST_F(FlatAddSubTest, SharedOperandThatIsADestinationElement) {
  // 1000 elements make many elements after index 417 read the operand after its own slot has been
  // updated. Element 417 is 417 + x + z*a, since 417 % 7 - 3 = 1 and 417 is odd.
  for (bool subtract : {false, true}) {
    SCOPED_TRACE(subtract);
    std::vector<Expr> es;
    for (int i = 0; i < 1000; ++i) es.push_back(make_expr(i, {{i % 7 - 3, {i % 2 ? x : y}}, {1, {z, a}}}));
    ExprList dst(std::move(es));
    // expect is computed out of place before the in-place call, so it always uses element 417 as
    // it stood.
    Ary before = expr_array(dst, {1000});
    ExprImpl* operand = dst.p[417];
    Ary expect(subtract ? vexo_ary_sub_expr(before.get(), operand) : vexo_ary_add_expr(before.get(), operand));
    (subtract ? vexo_array_isub_expr : vexo_array_iadd_expr)(dst.p.data(), operand, dst.n());
    EXPECT_EQ(dst.texts(), expr_texts(expect.get()));

    // The handle forms, with the operand lent from the array itself.
    Ary h(vexo_ary_clone(before.get()));
    // own points into h itself and is lent, not owned. The in-place call therefore reads an
    // operand that lives inside the array it is updating.
    const ExprImpl* own = vexo_ary_get_expr_ref(h.get(), 417);
    (subtract ? vexo_ary_isub_expr : vexo_ary_iadd_expr)(h.get(), own);
    EXPECT_EQ(expr_texts(h.get()), expr_texts(expect.get()));
  }
}

// ArrayAddSubTest works on array handles rather than pointer buffers. right() builds a two-element
// right operand of each kind for every test here.
class ArrayAddSubTest : public ArithFixture {
 protected:
  // Right operands of every kind, two elements each.
  Ary right(ArrayKind kind) {
    const uint64_t shape[] = {2};
    switch (kind) {
      case ArrayKind::Expr: {
        ExprList l = list(make_expr(2, {{-1, {z}}}), make_expr(0, {{3, {c}}}));
        return expr_array(l, {2});
      }
      case ArrayKind::Var: {
        const uint32_t lits[] = {a, negated(b)};
        return Ary(vexo_ary_create_var(lits, shape, 1));
      }
      case ArrayKind::Term: {
        TermList t(make_term(3, {a, b}), make_term(0, {c}));
        return Ary(vexo_ary_create_term(t.p.data(), shape, 1));
      }
      case ArrayKind::Coeff: {
        const int32_t v[] = {5, -2};
        return Ary(vexo_ary_create_coeff(v, shape, 1));
      }
      case ArrayKind::VarInt: {
        VarInt v0 = varint_over("p", -1, 1, a), v1 = varint_over("q", 3, 4, b);
        VarIntImpl* vs[] = {v0.get(), v1.get()};
        // Each VarInt element adds its paired expression. -1 + 2*a turns x into "-1 +x +2*a", and
        // 3 + b turns 1 + y into "4 +y +b".
        ExprList e = list(make_expr(-1, {{2, {a}}}), make_expr(3, {{1, {b}}}));
        return Ary(vexo_ary_create_varint(vs, e.p.data(), shape, 1));
      }
      case ArrayKind::ExprExpr: {
        // The expectations show that the first list (z, c) is what an ExprExpr element
        // contributes; a and b from the second list never appear.
        ExprList pen = list(make_expr(0, {{1, {z}}}), make_expr(0, {{1, {c}}}));
        ExprList body = list(make_expr(0, {{1, {a}}}), make_expr(0, {{1, {b}}}));
        return Ary(vexo_ary_create_exprexpr(pen.p.data(), body.p.data(), shape, 1));
      }
    }
    return nullptr;
  }
};

// For each right kind, the out-of-place result must equal the in-place one, and its type code must
// be 0.
TEST_F(ArrayAddSubTest, EveryRightKindInAndOutOfPlace) {
  struct Case {
    ArrayKind kind;
    std::vector<std::string> add, sub;  // from [x, 1 + y]
  } cases[] = {
      {ArrayKind::Expr, {"2 +x -z", "1 +y +3*c"}, {"-2 +x +z", "1 +y -3*c"}},
      {ArrayKind::Var, {"x +a", "1 +y +~b"}, {"x -a", "1 +y -~b"}},
      // A zero term converts to an expression without terms: nothing added.
      {ArrayKind::Term, {"x +3*a*b", "1 +y"}, {"x -3*a*b", "1 +y"}},
      {ArrayKind::Coeff, {"5 +x", "-1 +y"}, {"-5 +x", "3 +y"}},
      {ArrayKind::VarInt, {"-1 +x +2*a", "4 +y +b"}, {"1 +x -2*a", "-2 +y -b"}},
      {ArrayKind::ExprExpr, {"x +z", "1 +y +c"}, {"x -z", "1 +y -c"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    Ary r = right(k.kind);
    for (bool subtract : {false, true}) {
      ExprList l = base_list();
      Ary left = expr_array(l, {2});
      // out is taken before the in-place call changes left, so both paths start from [x, 1 + y].
      Ary out(subtract ? vexo_ary_sub(left.get(), r.get()) : vexo_ary_add(left.get(), r.get()));
      (subtract ? vexo_ary_isub : vexo_ary_iadd)(left.get(), r.get());
      EXPECT_EQ(expr_texts(left.get()), subtract ? k.sub : k.add);
      EXPECT_EQ(expr_texts(out.get()), expr_texts(left.get()));
      EXPECT_EQ(vexo_ary_type(out.get()), 0);
    }
  }
}

TEST_F(ArrayAddSubTest, OneOperandFormsInAndOutOfPlace) {
  Term t = make_term(3, {a, b});
  Expr f = make_expr(2, {{-1, {z}}});
  Num five(5);
  using InPlace = std::function<void(ArrayImpl*)>;
  using OutOfPlace = std::function<ArrayImpl*(const ArrayImpl*)>;
  struct Case {
    const char* name;
    InPlace in;
    OutOfPlace out;
    std::vector<std::string> expect;
  } cases[] = {
      {"iadd_var", [&](ArrayImpl* p) { vexo_ary_iadd_var(p, z); }, [&](auto p) { return vexo_ary_add_var(p, z); },
       {"x +z", "1 +y +z"}},
      {"isub_var", [&](ArrayImpl* p) { vexo_ary_isub_var(p, z); }, [&](auto p) { return vexo_ary_sub_var(p, z); },
       {"x -z", "1 +y -z"}},
      {"iadd_term", [&](ArrayImpl* p) { vexo_ary_iadd_term(p, t.get()); },
       [&](auto p) { return vexo_ary_add_term(p, t.get()); }, {"x +3*a*b", "1 +y +3*a*b"}},
      {"isub_term", [&](ArrayImpl* p) { vexo_ary_isub_term(p, t.get()); },
       [&](auto p) { return vexo_ary_sub_term(p, t.get()); }, {"x -3*a*b", "1 +y -3*a*b"}},
      {"iadd_int", [&](ArrayImpl* p) { vexo_ary_iadd_int(p, five.p()); },
       [&](auto p) { return vexo_ary_add_int(p, five.p()); }, {"5 +x", "6 +y"}},
      {"isub_int", [&](ArrayImpl* p) { vexo_ary_isub_int(p, five.p()); },
       [&](auto p) { return vexo_ary_sub_int(p, five.p()); }, {"-5 +x", "-4 +y"}},
      {"iadd_expr", [&](ArrayImpl* p) { vexo_ary_iadd_expr(p, f.get()); },
       [&](auto p) { return vexo_ary_add_expr(p, f.get()); }, {"2 +x -z", "3 +y -z"}},
      {"isub_expr", [&](ArrayImpl* p) { vexo_ary_isub_expr(p, f.get()); },
       [&](auto p) { return vexo_ary_sub_expr(p, f.get()); }, {"-2 +x +z", "-1 +y +z"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExprList l = base_list();
    // The shape {1, 2} checks that the out-of-place result keeps two dimensions, not just the
    // element count.
    Ary left = expr_array(l, {1, 2});
    Ary out(k.out(left.get()));
    EXPECT_THAT(expr_texts(left.get()), ElementsAre("x", "1 +y"));  // out of place leaves it
    k.in(left.get());
    EXPECT_EQ(expr_texts(left.get()), k.expect);
    EXPECT_EQ(expr_texts(out.get()), k.expect);
    EXPECT_EQ(vexo_ary_ndim(out.get()), 2u);

    // In place needs an Expr array; out of place takes any kind.
    const uint32_t lits[] = {x, y};
    const uint64_t shape[] = {2};
    Ary vars(vexo_ary_create_var(lits, shape, 1));
    // The message begins with the case name, for example "iadd_var requires Expr array".
    EXPECT_THAT([&] { k.in(vars.get()); },
                ThrowsMessage<std::invalid_argument>(std::string(k.name) + " requires Expr array"));
    // Out of place, a Var left operand yields a result of type 0, with x and y turned into
    // expressions.
    Ary from_vars(k.out(vars.get()));
    EXPECT_EQ(vexo_ary_type(from_vars.get()), 0);
  }
}

TEST_F(ArrayAddSubTest, OutOfPlaceFromOtherLeftKinds) {
  const uint64_t shape[] = {2};
  const int32_t v[] = {3, -4};
  Ary coeffs(vexo_ary_create_coeff(v, shape, 1));
  // 3 + 2 = 5 and -4 + 2 = -2. The result elements are expressions with only a constant, so
  // element 0 has no terms.
  Ary sum(vexo_ary_add_int(coeffs.get(), Num(2).p()));
  EXPECT_EQ(ary_text(sum.get()), "{5,-2}");
  EXPECT_EQ(vexo_expr_term_count(vexo_ary_get_expr_ref(sum.get(), 0)), 0u);
  const uint32_t lits[] = {x, negated(y)};
  Ary vars(vexo_ary_create_var(lits, shape, 1));
  // The negated literal stays negated in the result: ~y - z.
  EXPECT_EQ(ary_text(Ary(vexo_ary_sub_var(vars.get(), z)).get()), "{x -z,~y -z}");
  // An array added to itself out of place.
  EXPECT_EQ(ary_text(Ary(vexo_ary_add(vars.get(), vars.get())).get()), "{x +x,~y +~y}");
}

TEST_F(ArrayAddSubTest, KindAndSizeMessages) {
  const uint32_t lits[] = {x, y, z};
  const uint64_t two[] = {2}, three[] = {3};
  Ary vars2(vexo_ary_create_var(lits, two, 1)), vars3(vexo_ary_create_var(lits, three, 1));
  ExprList l = base_list();
  Ary e2 = expr_array(l, {2});
  using testing::ThrowsMessage;
  // The kind test comes first, even when the totals differ too.
  EXPECT_THAT([&] { vexo_ary_iadd(vars2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("iadd requires Expr array"));
  EXPECT_THAT([&] { vexo_ary_isub(vars2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("isub requires Expr array"));
  // With the kind test passed, the totals 2 and 3 differ, so the size message follows.
  EXPECT_THAT([&] { vexo_ary_iadd(e2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("iadd: size mismatch"));
  EXPECT_THAT([&] { vexo_ary_isub(e2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("isub: size mismatch"));
  // Out of place accepts a Var left operand, so the only error left to report is the size.
  EXPECT_THAT([&] { vexo_ary_add(vars2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("Array add: size mismatch"));
  EXPECT_THAT([&] { vexo_ary_sub(vars2.get(), vars3.get()); },
              ThrowsMessage<std::invalid_argument>("Array sub: size mismatch"));
  // None of the failed calls changed e2.
  EXPECT_THAT(expr_texts(e2.get()), ElementsAre("x", "1 +y"));
}

// Only the element totals must match, not the shapes. The empty shape counts as one element, so {}
// with {1} pairs, while {2} with {} does not. {0, 3} with {0} pairs two totals of 0.
TEST_F(ArrayAddSubTest, TotalsPairedWhateverTheShapes) {
  struct Case {
    std::vector<uint64_t> left, right;
    bool ok;
  } cases[] = {
      {{2, 3}, {3, 2}, true}, {{2, 3}, {6}, true}, {{}, {1}, true},
      {{1}, {}, true},        {{2}, {}, false},    {{0, 3}, {0}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.left) + " with " + testing::PrintToString(k.right));
    std::vector<uint32_t> lits(6);
    for (uint32_t i = 0; i < 6; ++i) lits[i] = i;
    // Each left element starts as an expression with no constant or terms. Adding literal i
    // therefore yields that literal's text alone.
    Ary left(vexo_ary_create_expr_zero(k.left.data(), k.left.size()));
    Ary right(vexo_ary_create_var(lits.data(), k.right.data(), k.right.size()));
    if (!k.ok) {
      EXPECT_THROW(vexo_ary_iadd(left.get(), right.get()), std::invalid_argument);
      EXPECT_THROW(vexo_ary_add(left.get(), right.get()), std::invalid_argument);
      continue;
    }
    Ary out(vexo_ary_add(left.get(), right.get()));
    vexo_ary_iadd(left.get(), right.get());
    EXPECT_EQ(ary_text(out.get()), ary_text(left.get()));
    // The result keeps the left operand's number of dimensions: {2, 3} with {6} gives two.
    EXPECT_EQ(vexo_ary_ndim(out.get()), k.left.size());
    // Element i met element i in row-major order.
    for (uint64_t i = 0; i < vexo_ary_total(out.get()); ++i)
      EXPECT_EQ(expr_text(vexo_ary_get_expr_ref(out.get(), i)), vexo_var_str(lits[i]));
  }
}

// This matches the flat same-buffer case: each element adds its own value as it stood before the
// call, giving "x +x" and "2 +y +y", or "x -x" and "y -y".
TEST_F(ArrayAddSubTest, SameHandleOnBothSides) {
  for (bool subtract : {false, true}) {
    SCOPED_TRACE(subtract);
    ExprList l = base_list();
    Ary arr = expr_array(l, {2});
    Ary out(subtract ? vexo_ary_sub(arr.get(), arr.get()) : vexo_ary_add(arr.get(), arr.get()));
    (subtract ? vexo_ary_isub : vexo_ary_iadd)(arr.get(), arr.get());
    const std::vector<std::string> expect =
        subtract ? std::vector<std::string>{"x -x", "y -y"} : std::vector<std::string>{"x +x", "2 +y +y"};
    EXPECT_EQ(expr_texts(arr.get()), expect);
    EXPECT_EQ(expr_texts(out.get()), expect);
  }
}

}  // namespace
