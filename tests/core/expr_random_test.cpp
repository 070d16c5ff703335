// Randomized check of terms and expressions: random sequences of the C
// operations (creating, in-place, copying, term edits through borrowed
// pointers, consuming forms, self-operands) build expressions next to a
// reference polynomial kept by the test. Both are evaluated by the test's
// own evaluator on every 0/1 assignment of six variables and must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "core/carrier_support.hpp"
#include "vexo/vexo.h"

namespace {

using vexo::energy_t;
using vexo_test::Num;
using vexo_test::take;

// The top bit of a literal marks it negated; the low bits are the variable id.
constexpr uint32_t kNeg = 0x80000000u;
// This value marks an absent literal, both in the two fixed slots of vexo_expr_term_at_data and in
// vexo_term_create_var_var.
constexpr uint32_t kEmpty = 0xffffffffu;
// Ids 0..5 are drawn directly by literal(). Each eval mask has six bits, so 64 assignments cover
// them all.
constexpr uint32_t kVars = 6;

// Literals are kept in order, with repeats and complementary pairs left as they are.
struct RefTerm {
  energy_t coeff;
  std::vector<uint32_t> lits;
};

// A polynomial as a plain list of monomials; evaluation needs no merging.
struct RefPoly {
  energy_t constant;
  std::vector<RefTerm> terms;

  // The sign scales the coefficient, and the term is appended without merging.
  void add(const RefTerm& t, int sign) { terms.push_back({sign * t.coeff, t.lits}); }
  void add(const RefPoly& p, int sign) {
    // Copying first stops the loop from reading terms while push_back may reallocate the same
    // vector.
    const RefPoly copy = p;  // p may be *this
    constant += sign * copy.constant;
    for (const RefTerm& t : copy.terms) add(t, sign);
  }
  void negate() {
    constant = -constant;
    for (RefTerm& t : terms) t.coeff = -t.coeff;
  }
  // A monomial counts only when all its literals hold. A plain literal holds when its bit is set,
  // a negated one when it is clear. For bits 0b000101, literal 0 holds, 1|kNeg holds and 2|kNeg
  // fails. An empty list always holds.
  energy_t eval(uint32_t bits) const {
    energy_t v = constant;
    for (const RefTerm& t : terms) {
      bool on = true;
      for (uint32_t l : t.lits) on = on && ((((bits >> (l & ~kNeg)) & 1u) != 0) != ((l & kNeg) != 0));
      if (on) v += t.coeff;
    }
    return v;
  }
};

RefTerm read_term(const TermImpl* t) {
  RefTerm r{vexo_test::term_coeff(t), {}};
  for (uint32_t i = 0; i < vexo_term_degree(t); ++i) r.lits.push_back(vexo_term_var_at(t, i));
  return r;
}

// What the expression holds, read only through the query functions.
RefPoly read_expr(const ExprImpl* e) {
  RefPoly p{vexo_test::expr_constant(e), {}};
  vexo_abi_bigint coeff;
  for (uint64_t i = 0; i < vexo_expr_term_count(e); ++i) {
    uint32_t id0, id1;
    int32_t* more;
    // This yields the coefficient, up to two fixed ids and a -1-terminated list of further ids.
    // The list may be null.
    vexo_expr_term_at_data(e, i, &coeff, &id0, &id1, &more);
    RefTerm t{vexo::to_energy(coeff), {}};
    if (id0 != kEmpty) t.lits.push_back(id0);
    if (id1 != kEmpty) t.lits.push_back(id1);
    // The walk stops at a null list or at the -1 end marker.
    for (int32_t* m = more; m != nullptr && *m != -1; ++m) t.lits.push_back(static_cast<uint32_t>(*m));
    p.terms.push_back(std::move(t));
  }
  // Each call replaced the previous limbs, so only the last value is left for take.
  take(coeff);
  return p;
}

// The builder is seeded, so one seed always reproduces the same handles, references and step
// sequence.
class Builder {
 public:
  explicit Builder(uint32_t seed) : rng_(seed) {}

  // n must be at least 1; otherwise n - 1 wraps and the range spans all of uint32_t.
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  bool chance(uint32_t n) { return below(n) == 0; }

  // A literal is negated with chance 1/3.
  uint32_t literal() { return below(kVars) | (chance(3) ? kNeg : 0u); }
  // The list length is 0..max inclusive.
  std::vector<uint32_t> literals(uint32_t max) {
    std::vector<uint32_t> out(below(max + 1));
    for (uint32_t& l : out) l = literal();
    return out;
  }
  // A quarter of the draws are zero and half are in -3..3. The rest are one to three 64-bit
  // chunks, each built from two 32-bit draws, with either sign.
  energy_t number() {
    switch (below(4)) {
      case 0:
        return 0;
      case 1:
      case 2:
        return energy_t(static_cast<int>(below(7))) - 3;
      default: {
        energy_t v = 0;
        for (uint32_t k = below(3) + 1; k > 0; --k)
          v = (v << 64) + energy_t(static_cast<uint64_t>(rng_()) << 32 | rng_());
        return chance(2) ? -v : v;
      }
    }
  }
  // The test never frees this memory; the move_term calls that receive it take it.
  int32_t* block(const std::vector<uint32_t>& lits) {
    // Tight or roomy: the library must resize what it adopts either way.
    auto* p = static_cast<int32_t*>(std::malloc((lits.size() + 1 + below(3)) * sizeof(int32_t)));
    for (size_t i = 0; i < lits.size(); ++i) p[i] = static_cast<int32_t>(lits[i]);
    p[lits.size()] = -1;
    return p;
  }

  // A new term handle and its reference, made by one of the term builders.
  TermImpl* term(RefTerm& ref, int depth = 0) {
    TermImpl* t = nullptr;
    ref.coeff = number();
    ref.lits.clear();
    // Below the top level only the four leaf builders run, which bounds the recursion. The product
    // and the edited term each recurse one level.
    switch (below(depth > 0 ? 4 : 6)) {
      case 0:
        t = vexo_term_create(Num(ref.coeff).p());
        break;
      case 1: {
        const uint32_t x = literal();
        t = vexo_term_create_var(Num(ref.coeff).p(), x);
        ref.lits = {x};
        break;
      }
      case 2: {
        // Either slot may be empty, so the degree is 0, 1 or 2.
        const uint32_t x = chance(4) ? kEmpty : literal(), y = chance(4) ? kEmpty : literal();
        t = vexo_term_create_var_var(Num(ref.coeff).p(), x, y);
        if (x != kEmpty) ref.lits.push_back(x);
        if (y != kEmpty) ref.lits.push_back(y);
        break;
      }
      case 3: {
        ref.lits = {literal(), literal()};
        const std::vector<uint32_t> rest = literals(3);
        std::vector<int32_t> list(rest.begin(), rest.end());
        list.push_back(-1);
        // An empty tail is passed half the time as a null list instead of a lone -1. The list
        // lives in a local vector, unlike block's memory.
        const bool null_list = rest.empty() && chance(2);
        t = vexo_term_create_vararray(Num(ref.coeff).p(), ref.lits[0], ref.lits[1], null_list ? nullptr : list.data());
        ref.lits.insert(ref.lits.end(), rest.begin(), rest.end());
        break;
      }
      case 4: {
        RefTerm r1, r2;
        TermImpl* t1 = term(r1, depth + 1);
        TermImpl* t2 = term(r2, depth + 1);
        t = vexo_term_mul_term(t1, t2);
        vexo_term_destroy(t1);
        vexo_term_destroy(t2);
        // The reference concatenates the literals. Evaluation ignores their order.
        ref.coeff = r1.coeff * r2.coeff;
        ref.lits = r1.lits;
        ref.lits.insert(ref.lits.end(), r2.lits.begin(), r2.lits.end());
        break;
      }
      default: {
        t = term(ref, depth + 1);
        edit_term(t, ref, depth + 1);
        break;
      }
    }
    return t;
  }

  // One in-place term operation, mirrored on the reference.
  void edit_term(TermImpl* t, RefTerm& ref, int depth) {
    switch (below(6)) {
      case 0: {
        const uint32_t x = literal();
        vexo_term_mul_var(t, x);
        ref.lits.push_back(x);
        break;
      }
      case 1: {
        const energy_t k = number();
        vexo_term_mul_coeff(t, Num(k).p());
        ref.coeff *= k;
        break;
      }
      case 2:
        vexo_term_negate(t);
        ref.coeff = -ref.coeff;
        break;
      case 3: {
        // Scale up, then divide back exactly.
        energy_t k = number();
        // A zero factor would make the division throw, so -7 is used instead. The exact round trip
        // leaves the reference unchanged.
        if (k == 0) k = -7;
        vexo_term_mul_coeff(t, Num(k).p());
        vexo_term_div_coeff(t, Num(k).p());
        break;
      }
      case 4: {
        // The old literals are copied first: inserting a vector's own range into itself is not
        // allowed.
        const std::vector<uint32_t> old = ref.lits;
        // The term is both target and source, so its coefficient is squared and its literal list
        // doubled.
        vexo_term_mul_term_move(t, t);
        ref.coeff *= ref.coeff;
        ref.lits.insert(ref.lits.end(), old.begin(), old.end());
        break;
      }
      default: {
        // This caps nesting: an edit at depth 2 builds no further term.
        if (depth > 1) break;
        RefTerm r;
        TermImpl* other = term(r, depth + 1);
        vexo_term_mul_term_move(t, other);
        // The moved-from handle is still destroyed by the test.
        vexo_term_destroy(other);
        ref.coeff *= r.coeff;
        ref.lits.insert(ref.lits.end(), r.lits.begin(), r.lits.end());
        break;
      }
    }
  }

  // A new expression from one of the creating functions.
  ExprImpl* create(RefPoly& ref) {
    ref = RefPoly{0, {}};
    RefTerm r1, r2;
    // Cases 0..15 plus the default give 17 creators.
    switch (below(17)) {
      case 0:
        return vexo_expr_create();
      case 1:
        ref.constant = number();
        return vexo_expr_create_int(Num(ref.constant).p());
      case 2: {
        const uint32_t x = literal();
        ref.add(RefTerm{1, {x}}, 1);
        return vexo_expr_create_var(x);
      }
      case 3: {
        TermImpl* t = term(r1);
        ref.add(r1, 1);
        const bool move = chance(2);
        // With move set the test does not destroy t; without it the test keeps and destroys t.
        ExprImpl* e = vexo_expr_create_term(t, move ? 1 : 0);
        if (!move) vexo_term_destroy(t);
        return e;
      }
      case 4: {
        r1 = {number(), literals(5)};
        ref.constant = number();
        ref.add(r1, 1);
        return vexo_expr_create_raw_term(Num(r1.coeff).p(), r1.lits.data(), static_cast<uint32_t>(r1.lits.size()),
                                         Num(ref.constant).p());
      }
      case 5: {
        r1 = {number(), {literal(), literal()}};
        const std::vector<uint32_t> rest = literals(4);
        r1.lits.insert(r1.lits.end(), rest.begin(), rest.end());
        ref.constant = number();
        ref.add(r1, 1);
        return vexo_expr_create_move_term(Num(r1.coeff).p(), r1.lits[0], r1.lits[1],
                                          chance(4) && rest.empty() ? nullptr : block(rest), Num(ref.constant).p());
      }
      case 6: {
        const uint32_t x = literal(), y = literal();
        ref.add(RefTerm{1, {x}}, 1);
        ref.add(RefTerm{1, {y}}, 1);
        return vexo_expr_create_add_var_var(x, y);
      }
      case 7: {
        const uint32_t x = literal();
        ref.constant = number();
        ref.add(RefTerm{1, {x}}, 1);
        return vexo_expr_create_add_var_int(x, Num(ref.constant).p());
      }
      case 8: {
        const uint32_t x = literal();
        ref.constant = number();
        // The creator computes constant minus x, so x enters the reference with sign -1.
        ref.add(RefTerm{1, {x}}, -1);
        return vexo_expr_create_sub_int_var(Num(ref.constant).p(), x);
      }
      case 9:
      case 10: {
        TermImpl* t = term(r1);
        ref.constant = number();
        const bool sub = below(2) == 0;
        ref.add(r1, sub ? -1 : 1);
        ExprImpl* e = sub ? vexo_expr_create_sub_int_term(Num(ref.constant).p(), t)
                          : vexo_expr_create_add_term_int(t, Num(ref.constant).p());
        vexo_term_destroy(t);
        return e;
      }
      case 11:
      case 12:
      case 13:
      case 14: {
        TermImpl* t1 = term(r1);
        TermImpl* t2 = term(r2);
        ref.add(r1, 1);
        const uint32_t form = below(4);
        ref.add(r2, form == 3 ? -1 : 1);
        ExprImpl* e = nullptr;
        if (form == 0) {
          e = vexo_expr_create_add_term_term(t1, t2);
          vexo_term_destroy(t1);
          vexo_term_destroy(t2);
        } else if (form == 1) {
          e = vexo_expr_create_add_term_term_ml(t1, t2);
          vexo_term_destroy(t2);
        } else if (form == 2) {
          e = vexo_expr_create_add_term_term_mm(t1, t2);
        } else {
          e = vexo_expr_create_sub_term_term(t1, t2);
          vexo_term_destroy(t1);
          vexo_term_destroy(t2);
        }
        return e;
      }
      case 15: {
        TermImpl* t = term(r1);
        const uint32_t x = literal();
        ref.add(r1, 1);
        ref.add(RefTerm{1, {x}}, 1);
        ExprImpl* e = vexo_expr_create_add_term_var(t, x);
        vexo_term_destroy(t);
        return e;
      }
      default: {
        r1 = {number(), literals(4)};
        r2 = {number(), literals(4)};
        ref.add(r1, 1);
        ref.add(r2, 1);
        return vexo_expr_create_add_raw_terms(Num(r1.coeff).p(), r1.lits.data(), static_cast<uint32_t>(r1.lits.size()),
                                              Num(r2.coeff).p(), r2.lits.data(), static_cast<uint32_t>(r2.lits.size()));
      }
    }
  }

  // One operation on e (in place, or a copy that replaces it).
  void step(ExprImpl*& e, RefPoly& ref, ExprImpl* other, const RefPoly& other_ref) {
    RefTerm r;
    // Each self-operand case doubles the reference's term list, so these cases run only below 200
    // terms.
    const bool small = vexo_expr_term_count(e) < 200;
    auto replace = [&](ExprImpl* copy) {
      // The copy is built from e before this destroy runs, since the argument is evaluated first.
      vexo_expr_destroy(e);
      e = copy;
    };
    switch (below(24)) {
      case 0: {
        const uint32_t x = literal();
        vexo_expr_iadd_var(e, x);
        ref.add(RefTerm{1, {x}}, 1);
        break;
      }
      case 1: {
        const uint32_t x = literal();
        vexo_expr_isub_var(e, x);
        ref.add(RefTerm{1, {x}}, -1);
        break;
      }
      case 2: {
        TermImpl* t = term(r);
        vexo_expr_iadd_term(e, t);
        vexo_term_destroy(t);
        ref.add(r, 1);
        break;
      }
      case 3:
        // The fresh handle is given to the call and not destroyed here.
        vexo_expr_iadd_term_move(e, term(r));
        ref.add(r, 1);
        break;
      case 4: {
        TermImpl* t = term(r);
        vexo_expr_isub_term(e, t);
        vexo_term_destroy(t);
        ref.add(r, -1);
        break;
      }
      case 5:
      case 6: {
        r = {number(), literals(5)};
        const bool sub = below(2) == 0;
        (sub ? vexo_expr_isub_raw_term : vexo_expr_iadd_raw_term)(e, Num(r.coeff).p(), r.lits.data(),
                                                                  static_cast<uint32_t>(r.lits.size()));
        ref.add(r, sub ? -1 : 1);
        break;
      }
      case 7:
      case 8: {
        r = {number(), {literal(), literal()}};
        const std::vector<uint32_t> rest = literals(4);
        r.lits.insert(r.lits.end(), rest.begin(), rest.end());
        const bool sub = below(2) == 0;
        (sub ? vexo_expr_isub_move_term : vexo_expr_iadd_move_term)(e, Num(r.coeff).p(), r.lits[0], r.lits[1],
                                                                    block(rest));
        ref.add(r, sub ? -1 : 1);
        break;
      }
      case 9: {
        const energy_t k = number();
        const bool sub = below(2) == 0;
        (sub ? vexo_expr_isub_int : vexo_expr_iadd_int)(e, Num(k).p());
        ref.constant += sub ? -k : k;
        break;
      }
      case 10: {
        vexo_expr_iadd_expr(e, other);
        ref.add(other_ref, 1);
        break;
      }
      case 11: {
        vexo_expr_isub_expr(e, other);
        ref.add(other_ref, -1);
        break;
      }
      case 12:
        if (!small) break;
        // e is both target and operand; RefPoly::add copies before appending.
        vexo_expr_iadd_expr(e, e);
        ref.add(ref, 1);
        break;
      case 13:
        if (!small) break;
        // This subtracts e from itself: the reference then sums to zero at every assignment.
        vexo_expr_isub_expr(e, e);
        ref.add(ref, -1);
        break;
      case 14:
        vexo_expr_negate(e);
        ref.negate();
        break;
      case 15: {
        TermImpl* t = term(r);
        const bool sub = below(2) == 0;
        replace((sub ? vexo_expr_clone_sub_term : vexo_expr_clone_add_term)(e, t));
        vexo_term_destroy(t);
        ref.add(r, sub ? -1 : 1);
        break;
      }
      case 16: {
        const uint32_t x = literal();
        const bool sub = below(2) == 0;
        replace((sub ? vexo_expr_clone_sub_var : vexo_expr_clone_add_var)(e, x));
        ref.add(RefTerm{1, {x}}, sub ? -1 : 1);
        break;
      }
      case 17: {
        const energy_t k = number();
        const bool sub = below(2) == 0;
        replace((sub ? vexo_expr_clone_sub_int : vexo_expr_clone_add_int)(e, Num(k).p()));
        ref.constant += sub ? -k : k;
        break;
      }
      case 18: {
        const bool sub = below(2) == 0;
        const bool self = small && chance(3);
        // In the self case the clone reads e before replace destroys it.
        replace((sub ? vexo_expr_clone_sub_expr : vexo_expr_clone_add_expr)(e, self ? e : other));
        ref.add(self ? ref : other_ref, sub ? -1 : 1);
        break;
      }
      case 19:
        // A bare clone replaces e, so any state lost in copying shows at the next check.
        replace(vexo_expr_clone(e));
        break;
      case 20:
      case 21:
      case 22: {
        // Edit a term in place through the borrowed pointer: the reference
        // drops the old monomial and takes the new one.
        const uint64_t n = vexo_expr_term_count(e);
        if (n == 0) break;
        // The pointer borrows a term that stays inside e; editing through it changes e directly.
        TermImpl* t = vexo_expr_term_at(e, below(static_cast<uint32_t>(n)));
        RefTerm before = read_term(t);
        RefTerm after = before;
        // Depth 1 still allows the edit to build one more leaf term.
        edit_term(t, after, 1);
        // Adding the old monomial with sign -1 cancels it in value, then the edited one is added.
        ref.add(before, -1);
        ref.add(after, 1);
        break;
      }
      default: {
        // Push a borrowed term of e back into e.
        const uint64_t n = vexo_expr_term_count(e);
        if (n == 0) break;
        TermImpl* t = vexo_expr_term_at(e, below(static_cast<uint32_t>(n)));
        // The term is read before the call, so the reference uses the value t has on entry.
        const RefTerm copy = read_term(t);
        const bool sub = below(2) == 0;
        (sub ? vexo_expr_isub_term : vexo_expr_iadd_term)(e, t);
        ref.add(copy, sub ? -1 : 1);
        break;
      }
    }
  }

 private:
  // This is std::mt19937, so each draw gives 32 bits; number() combines two draws per chunk.
  std::mt19937 rng_;
};

void expect_same_values(const ExprImpl* e, const RefPoly& ref) {
  // The expression is read only through the query functions, then compared at all 64 assignments.
  // The first mismatch stops with the printed expression.
  const RefPoly got = read_expr(e);
  for (uint32_t bits = 0; bits < (1u << kVars); ++bits) {
    ASSERT_EQ(got.eval(bits), ref.eval(bits)) << "assignment " << bits << ", expression " << vexo_expr_str(e);
  }
}

TEST(ExprRandomTest, OperationSequencesMatchAReferencePolynomial) {
  vexo_var_reset();
  // The test relies on these six unnamed variables getting ids 0..5 after the reset.
  for (uint32_t v = 0; v < kVars; ++v) vexo_new_var(nullptr);
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Builder gen(seed);
    RefPoly ref, other_ref;
    ExprImpl* e = gen.create(ref);
    ExprImpl* other = gen.create(other_ref);
    for (int op = 0; op < 60; ++op) {
      gen.step(e, ref, other, other_ref);
      // other is replaced with chance 1/10, so the binary steps see varied second operands.
      if (gen.chance(10)) {
        vexo_expr_destroy(other);
        other = gen.create(other_ref);
      }
      // Values are checked after every tenth step, at steps 9, 19 and so on up to 59.
      if (op % 10 == 9) expect_same_values(e, ref);
      // An ASSERT inside a helper returns only from the helper, so the loop has to check for a
      // fatal failure itself.
      if (::testing::Test::HasFatalFailure()) break;
    }
    expect_same_values(e, ref);
    // other was only ever an operand, so this checks that operand use leaves it unchanged.
    expect_same_values(other, other_ref);
    vexo_expr_destroy(e);
    vexo_expr_destroy(other);
  }
}

}  // namespace
