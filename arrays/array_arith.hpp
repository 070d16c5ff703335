// Element-wise arithmetic on array handles: addition and subtraction of a
// second array or of one operand, products with their result kinds, the
// unary operations, and in-place scaling and exact division of expression
// lists. Checks come first (kind, then size); out-of-place results are held
// by unique_ptr, so a failure destroys the half-made array.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "arrays/elementwise.hpp"

namespace vexo::array {

enum class AddOp { Add, Sub };

// dst[i] += (-=) s[i] for every element (par_for). s[i] may be dst[i]
// itself; a source that may name other elements of dst goes through
// stable() first.
template <class Src>
void add_each(AddOp op, ExprImpl* const* dst, uint64_t n, const Src& s) {
  if (op == AddOp::Add) {
    each_elem(dst, n, [&](ExprImpl& d, uint64_t i) { add(d, s[i]); });
  } else {
    each_elem(dst, n, [&](ExprImpl& d, uint64_t i) { sub(d, s[i]); });
  }
}

// Element i of b added to (subtracted from) dst[i]: a Term array enters as
// its expressions (a zero term adds nothing), Coeff arrays change the
// constants, the expression kinds add their expressions (or penalties).
void add_elements(AddOp op, ExprImpl* const* dst, const ArrayImpl& b);

// a op= b, a an Expr array of b's total ("iadd"/"isub" messages).
void add_in_place(AddOp op, ArrayImpl& a, const ArrayImpl& b);
// A new Expr array a op b, any kinds of equal totals.
std::unique_ptr<ArrayImpl> add_arrays(AddOp op, const ArrayImpl& a, const ArrayImpl& b);

// Fails with "<name> requires Expr array" unless a is an Expr array.
void require_expr(const ArrayImpl& a, const std::string& name);

// One operand for every element. `source` makes the operand source once
// the kind test has passed.
template <class MakeSource>
void add_one_in_place(AddOp op, ArrayImpl& a, const char* name, MakeSource&& source) {
  require_expr(a, name);
  add_each(op, a.exprs.data(), a.total(), source());
}
template <class Src>
std::unique_ptr<ArrayImpl> add_one(AddOp op, const ArrayImpl& a, const Src& s) {
  auto r = a.to_expr();
  add_each(op, r->exprs.data(), r->total(), s);
  return r;
}

// a * b element by element, kinds by the product table.
std::unique_ptr<ArrayImpl> mul_arrays(const ArrayImpl& a, const ArrayImpl& b);
// s * a_i (Left) or a_i * s (Right) for every element.
enum class Side { Left, Right };
template <class Src>
std::unique_ptr<ArrayImpl> mul_one(const ArrayImpl& a, Side side, const Src& s) {
  return with_source(a, [&](auto A) {
    return side == Side::Left ? product_array(a.shape, s, A) : product_array(a.shape, A, s);
  });
}

std::unique_ptr<ArrayImpl> sqr(const ArrayImpl& a);
std::unique_ptr<ArrayImpl> negate(const ArrayImpl& a);
std::unique_ptr<ArrayImpl> invert(const ArrayImpl& a);
// Term i = c[i] * a_i for a Var array a; c holds total(a) values.
std::unique_ptr<ArrayImpl> coeffvec_mul_var(const energy_t* c, const ArrayImpl& a);

// The flat unary operations.
void sqr_each(const ExprImpl* const* e, ExprImpl** out, uint64_t n);
void negate_each(ExprImpl* const* e, uint64_t n);
void invert_each(const uint32_t* src, uint32_t* dst, uint64_t n);

// Every element scaled in place (the objects stay).
void scale_each(ExprImpl* const* dst, uint64_t n, const energy_t& k);
// Every element divided exactly by k, or none: quotients are made first
// and swapped in only when all divide; otherwise the first failure (in
// index order when serial) is thrown with every element unchanged.
void divide_each(ExprImpl* const* dst, uint64_t n, const energy_t& k, bool parallel);

}  // namespace vexo::array
