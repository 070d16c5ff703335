// Element-wise arithmetic: typed views of one operand element, the single
// multiplication rule every array product goes through, and the loops that
// apply an operation to each element. The rule fixes literal order in one
// place: two variables keep their order, a variable meeting a term follows
// the term's literals, two terms keep their order, an expression is always
// the left factor, and a coefficient scales.
#pragma once
#include <concepts>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "arrays/array_impl.hpp"
#include "arrays/stable_buffer.hpp"
#include "core/parallel.hpp"
#include "vexo/abi_bigint.hpp"

namespace vexo::array {

// One element of an operand, by what it is.
struct Lit {
  uint32_t x;
};
struct TermRef {
  const TermImpl* t;
};
struct ExprRef {
  const ExprImpl* e;
};
struct CoeffRef {
  const energy_t* c;
};
// A term record whose further-literal block is taken over when it is read.
struct TermTake {
  TermImpl* r;
};

// The one-term expression of a literal (1*x) or a term (a zero
// coefficient gives the zero expression, with no literal kept).
inline ExprImpl as_expr(Lit v) { return ExprImpl(v.x); }
inline ExprImpl as_expr(TermRef v) {
  ExprImpl e;
  if (!v.t->coeff.is_zero()) e.push_term(*v.t);
  return e;
}
inline ExprImpl as_expr(ExprRef v) { return ExprImpl(*v.e); }

// The term a record stands for, its further-literal block handed over: the
// record keeps its coefficient and inline literals, its block pointer null.
inline TermImpl take_term(TermImpl& r) {
  energy_t c = r.coeff;  // may throw; the record is still whole then
  VarArray v(r.vars.id0, r.vars.id1, r.vars.more);
  r.vars.more = nullptr;
  return TermImpl(std::move(c), std::move(v));
}
inline ExprImpl as_expr(TermTake v) {
  TermImpl t = take_term(*v.r);
  ExprImpl e;
  if (!t.coeff.is_zero()) e.push_term(std::move(t));
  return e;  // a zero term's block goes with t
}

template <class V>
concept Factor = std::same_as<V, Lit> || std::same_as<V, TermRef> || std::same_as<V, TermTake>;

// The multiplication rule.
inline energy_t mul(CoeffRef a, CoeffRef b) { return *a.c * *b.c; }
inline TermImpl mul(Lit a, Lit b) {
  const uint32_t ids[] = {a.x, b.x};
  return TermImpl(1, ids, 2);
}
inline TermImpl mul(TermRef t, Lit x) {
  TermImpl r(*t.t);
  vararray_push(r.vars, x.x);
  return r;
}
inline TermImpl mul(Lit x, TermRef t) { return mul(t, x); }
inline TermImpl mul(TermRef a, TermRef b) { return TermImpl::multiply(*a.t, *b.t); }
inline TermImpl mul(CoeffRef c, Lit x) { return TermImpl(*c.c, &x.x, 1); }
inline TermImpl mul(Lit x, CoeffRef c) { return mul(c, x); }
inline TermImpl mul(CoeffRef c, TermRef t) { return TermImpl::scale(*t.t, *c.c); }
inline TermImpl mul(TermRef t, CoeffRef c) { return mul(c, t); }
inline ExprImpl mul(ExprRef a, ExprRef b) { return a.e->mul(*b.e); }
// e * x laid out as ExprImpl::mul lays out e * (1*x): e's constant times x
// first when it is non-zero, then every listed term of e with x appended,
// the first product in the first slot. Made directly, without the factor
// expression, the pointer lists or multiplications by 1; long expressions
// keep the general product, which splits its rows over the workers.
inline ExprImpl mul(ExprRef e, Lit x) {
  const ExprImpl& a = *e.e;
  const uint64_t n = a.term_count() + (a.constant.is_zero() ? 0 : 1);
  if (n >= kParallelMinItems) return a.mul(ExprImpl(x.x));
  ExprImpl r;
  if (n == 0) return r;
  r.rest_terms.reserve(n - 1);
  bool first = true;
  auto put = [&](TermImpl&& t) {
    if (first) {
      r.first_term = std::move(t);
      first = false;
    } else {
      r.rest_terms.push_back(std::move(t));
    }
  };
  if (!a.constant.is_zero()) put(TermImpl(a.constant, &x.x, 1));
  auto times_x = [&](const TermImpl& t) {
    TermImpl p(t);
    vararray_push(p.vars, x.x);
    put(std::move(p));
  };
  if (a.has_first()) times_x(a.first_term);
  for (const TermImpl& t : a.rest_terms) times_x(t);
  return r;
}
template <Factor V>
ExprImpl mul(ExprRef e, V f) {
  const ExprImpl fe = as_expr(f);
  return e.e->mul(fe);
}
template <Factor V>
ExprImpl mul(V f, ExprRef e) {
  return mul(e, f);
}
inline ExprImpl mul(ExprRef e, CoeffRef c) {
  ExprImpl r(*e.e);
  r.imul_int(*c.c);
  return r;
}
inline ExprImpl mul(CoeffRef c, ExprRef e) { return mul(e, c); }

// Addition and subtraction of one element into an expression. Terms are
// appended as they are (a zero term included); a coefficient changes the
// constant only.
inline void add(ExprImpl& d, Lit v) { d.iadd_var(v.x); }
inline void sub(ExprImpl& d, Lit v) { d.isub_var(v.x); }
inline void add(ExprImpl& d, TermRef v) { d.push_term(*v.t); }
inline void sub(ExprImpl& d, TermRef v) { d.isub_term(*v.t); }
inline void add(ExprImpl& d, TermTake v) { d.push_term(take_term(*v.r)); }
inline void sub(ExprImpl& d, TermTake v) {
  TermImpl t = take_term(*v.r);
  t.coeff.backend().negate();
  d.push_term(std::move(t));
}
inline void add(ExprImpl& d, ExprRef v) { d.iadd_expr(*v.e); }
inline void sub(ExprImpl& d, ExprRef v) { d.isub_expr(*v.e); }
inline void add(ExprImpl& d, CoeffRef v) { d.constant += *v.c; }
inline void sub(ExprImpl& d, CoeffRef v) { d.constant -= *v.c; }

// Operand sources, indexable by element: One is the same value for every
// element, Each reads a buffer.
inline Lit view(uint32_t x) { return {x}; }
inline TermRef view(const TermImpl* t) { return {t}; }
inline ExprRef view(const ExprImpl* e) { return {e}; }
inline CoeffRef view(const energy_t& c) { return {&c}; }

template <class P>
struct Each {
  const P* p;
  auto operator[](uint64_t i) const { return view(p[i]); }
};
template <class P>
Each<P> each(const P* p) {
  return {p};
}
// Term records stored by value, read in place.
struct EachRecord {
  const TermImpl* r;
  TermRef operator[](uint64_t i) const { return {r + i}; }
};
// Term records whose blocks are taken over.
struct EachRecordTaken {
  TermImpl* r;
  TermTake operator[](uint64_t i) const { return {r + i}; }
};

template <class V>
struct One {
  V v;
  V operator[](uint64_t) const { return v; }
};
inline One<Lit> one(uint32_t x) { return {{x}}; }
inline One<TermRef> one(const TermImpl* t) { return {{t}}; }
// A shared expression is copied first, so it may be one of the elements
// being changed: every element sees it as it stood before the call.
struct OneExpr {
  std::shared_ptr<const ExprImpl> e;
  ExprRef operator[](uint64_t) const { return {e.get()}; }
};
inline OneExpr one(const ExprImpl* e) { return {std::make_shared<const ExprImpl>(*e)}; }
// A shared factor as its one-term expression, built once.
template <class V>
OneExpr one_expr(V v) {
  return {std::make_shared<const ExprImpl>(as_expr(v))};
}
// A carrier converted once.
struct OneInt {
  energy_t k;
  CoeffRef operator[](uint64_t) const { return {&k}; }
};
inline OneInt one(const abi_bigint* k) { return {to_energy(*k)}; }

// A per-element source read as it stood before the call: stable() gives
// every buffer source its StableBuffer against what the loop writes;
// shared operands and term records pass through as they are.
template <class P>
struct EachStable {
  StableBuffer<P> buf;
  auto operator[](uint64_t i) const { return view(buf.data()[i]); }
};
template <class P, class Writes>
EachStable<P> stable(const Each<P>& s, uint64_t n, const Writes& w) {
  return {StableBuffer<P>(s.p, n, w)};
}
template <class S, class Writes>
const S& stable(const S& s, uint64_t, const Writes&) {
  return s;
}

// out[i] = a new object make(s[i]...) over the element views of the
// sources, for every i (par_for); the sources are read as they stood
// before the call, so out may overlap them. Every slot is written exactly
// once; on failure the slots already written hold the caller's new
// objects.
template <class Out, class Make, class... Src>
void produce(Out** out, uint64_t n, Make&& make, const Src&... sources) {
  if (n == 0) return;
  const auto held = std::make_tuple(stable(sources, n, written_slots(out, n))...);
  par_for(n, [&](uint64_t i) {
    out[i] = std::apply([&](const auto&... s) { return new Out(make(s[i]...)); }, held);
  });
}

// op(*dst[i], i) for every element (par_for).
template <class Op>
void each_elem(ExprImpl* const* dst, uint64_t n, Op&& op) {
  par_for(n, [&](uint64_t i) { op(*dst[i], i); });
}

// Replaces every element by make(i) (typically element * factor i): all new
// elements are made first and swapped in only when every one succeeded, so
// a factor that is another element is never read after it was replaced,
// and a failure changes nothing.
template <class Make>
void replace_all(ExprImpl** dst, uint64_t n, Make&& make) {
  std::vector<std::unique_ptr<ExprImpl>> fresh(n);
  par_for(n, [&](uint64_t i) { fresh[i] = std::make_unique<ExprImpl>(make(i)); });
  for (uint64_t i = 0; i < n; ++i) replace_slot(dst[i], fresh[i].release());
}

// Operand categories of the handle operations, and the kind of a product.
enum class Cat : uint8_t { Coeff, Var, Term, Expr };

inline constexpr Cat category(ArrayKind k) {
  switch (k) {
    case ArrayKind::Coeff:
      return Cat::Coeff;
    case ArrayKind::Var:
      return Cat::Var;
    case ArrayKind::Term:
      return Cat::Term;
    default:  // Expr, VarInt (their expressions), ExprExpr (the penalties)
      return Cat::Expr;
  }
}

// Result kind of a product of two categories (rows left, columns right):
// two coefficients stay a coefficient, an expression on either side gives
// an expression, every other pairing a term.
inline constexpr ArrayKind kProductKind[4][4] = {
    {ArrayKind::Coeff, ArrayKind::Term, ArrayKind::Term, ArrayKind::Expr},
    {ArrayKind::Term, ArrayKind::Term, ArrayKind::Term, ArrayKind::Expr},
    {ArrayKind::Term, ArrayKind::Term, ArrayKind::Term, ArrayKind::Expr},
    {ArrayKind::Expr, ArrayKind::Expr, ArrayKind::Expr, ArrayKind::Expr},
};
inline constexpr ArrayKind product_kind(Cat a, Cat b) {
  return kProductKind[static_cast<int>(a)][static_cast<int>(b)];
}

template <class V>
inline constexpr Cat kCatOf = Cat::Expr;  // ExprRef
template <>
inline constexpr Cat kCatOf<CoeffRef> = Cat::Coeff;
template <>
inline constexpr Cat kCatOf<Lit> = Cat::Var;
template <>
inline constexpr Cat kCatOf<TermRef> = Cat::Term;

template <class R>
inline constexpr ArrayKind kKindOf = ArrayKind::Expr;
template <>
inline constexpr ArrayKind kKindOf<energy_t> = ArrayKind::Coeff;
template <>
inline constexpr ArrayKind kKindOf<TermImpl> = ArrayKind::Term;

// Calls f with the element source of an array by its category:
// coefficients, literals, terms or expressions (the expressions of VarInt
// arrays and the penalties of ExprExpr arrays).
template <class F>
decltype(auto) with_source(const ArrayImpl& a, F&& f) {
  switch (category(a.kind)) {
    case Cat::Coeff:
      return f(each(a.coeffs.data()));
    case Cat::Var:
      return f(each(a.vars.data()));
    case Cat::Term:
      return f(each(a.terms.data()));
    default:
      return f(each(a.exprs.data()));
  }
}

inline void store(ArrayImpl& out, uint64_t i, energy_t&& v) { out.coeffs[i] = std::move(v); }
inline void store(ArrayImpl& out, uint64_t i, TermImpl&& v) { out.terms[i] = new TermImpl(std::move(v)); }
inline void store(ArrayImpl& out, uint64_t i, ExprImpl&& v) { out.exprs[i] = new ExprImpl(std::move(v)); }

// A new array of `shape` whose element i is mul(A[i], B[i]); its kind is
// the table's for the two sources' categories, which the rule's result type
// must match.
template <class SA, class SB>
std::unique_ptr<ArrayImpl> product_array(const std::vector<uint64_t>& shape, SA A, SB B) {
  using VA = decltype(A[0]);
  using VB = decltype(B[0]);
  using R = decltype(mul(A[0], B[0]));
  constexpr ArrayKind kind = product_kind(kCatOf<VA>, kCatOf<VB>);
  static_assert(kKindOf<R> == kind, "the product table and the multiplication rule disagree");
  auto out = ArrayImpl::make(kind, shape);
  par_for(out->total(), [&](uint64_t i) { store(*out, i, mul(A[i], B[i])); });
  return out;
}

}  // namespace vexo::array
