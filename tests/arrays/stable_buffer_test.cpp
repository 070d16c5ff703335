// Flat element-wise forms whose source list overlaps the destination list
// or names its elements: every source is read as it stood before the call.
// Each form runs on a list shifted against itself (the source ahead of or
// behind the destination), or on the list and its reverse, and must give
// what it gives on a separate copy of the source; 4,000 elements, so the
// loops run on the workers in the four-worker runs (and under
// ThreadSanitizer). Shifts behind are long, so that a form reading what it
// wrote nests its results only a few times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "arrays/arith_support.hpp"

namespace {

using namespace vexo_test;

constexpr uint64_t kN = 4000;

// Source i is element i + shift of the destination's list (the
// destination starts -shift elements in when the shift is negative).
struct Layout {
  const char* name;
  int64_t shift;
  uint64_t src0() const { return shift > 0 ? static_cast<uint64_t>(shift) : 0; }
  uint64_t dst0() const { return shift < 0 ? static_cast<uint64_t>(-shift) : 0; }
  uint64_t n() const { return kN - src0() - dst0(); }
};
constexpr Layout kLayouts[] = {{"source one ahead", 1}, {"source 1000 ahead", 1000}, {"source 1000 behind", -1000}};

class OverlappingListsTest : public testing::Test {
 protected:
  void SetUp() override {
    vexo_var_reset();
    const uint64_t shape[] = {11};
    v0 = vexo_new_var_array("v", shape, 1);
  }
  uint32_t v(uint64_t i) const { return v0 + static_cast<uint32_t>(i % 11); }

  // Element i, the same in every call: a constant and one to three terms.
  ExprList exprs() const {
    std::vector<Expr> es;
    for (uint64_t i = 0; i < kN; ++i) {
      std::vector<TermSpec> terms = {{static_cast<long long>(i % 5) - 2, {v(i)}}};
      if (i % 2 == 0) terms.push_back({1, {v(i * 7), v(i + 1)}});
      if (i % 3 == 0) terms.push_back({3, {v(i + 4)}});
      es.push_back(make_expr(static_cast<long long>(i % 9), terms));
    }
    return ExprList(std::move(es));
  }
  std::vector<TermImpl*> new_terms() const {
    std::vector<TermImpl*> ts;
    for (uint64_t i = 0; i < kN; ++i)
      ts.push_back(make_term(static_cast<long long>(i % 7) - 3, {v(i), v(i + 2)}).release());
    return ts;
  }

  uint32_t v0 = 0;
};

// In place: dst[i] changes, src[i] is read. Expected: the same call with
// the source elements as separate copies.
using InPlace = std::function<void(ExprImpl** dst, ExprImpl* const* src, uint64_t n)>;

TEST_F(OverlappingListsTest, InPlaceFormsOnTheirOwnElements) {
  struct Case {
    const char* name;
    InPlace run;
  } cases[] = {
      {"iadd", [](ExprImpl** d, ExprImpl* const* s, uint64_t n) { vexo_array_iadd(d, s, 0, n); }},
      {"isub", [](ExprImpl** d, ExprImpl* const* s, uint64_t n) { vexo_array_isub(d, s, 0, n); }},
      {"imul_expr_array", [](ExprImpl** d, ExprImpl* const* s, uint64_t n) { vexo_array_imul_expr_array(d, s, n); }},
  };
  for (const Case& k : cases) {
    // The shifted windows of one list, then the list against its reverse.
    for (uint64_t l = 0; l <= std::size(kLayouts); ++l) {
      const bool reversed = l == std::size(kLayouts);
      const Layout layout = reversed ? Layout{"source reversed", 0} : kLayouts[l];
      SCOPED_TRACE(std::string(k.name) + ", " + layout.name);
      const uint64_t m = layout.n(), d0 = layout.dst0();
      auto at = [&](uint64_t i) { return reversed ? kN - 1 - i : layout.src0() + i; };
      ExprList expect = exprs(), copies = exprs();
      std::vector<ExprImpl*> separate(m);
      for (uint64_t i = 0; i < m; ++i) separate[i] = copies.p[at(i)];
      k.run(expect.p.data() + d0, separate.data(), m);

      ExprList got = exprs();
      std::vector<ExprImpl*> reverse(got.p.rbegin(), got.p.rend());
      k.run(got.p.data() + d0, reversed ? reverse.data() : got.p.data() + layout.src0(), m);
      EXPECT_TRUE(got.texts() == expect.texts());
    }
  }
}

// Producers: out[i] receives a new object made from src[i]; out is the
// source buffer itself, shifted as the layouts say. Expected: the same
// call into separate slots.
template <class T>
using Producer = std::function<void(T* const* src, T** out, uint64_t n)>;

template <class T>
struct ProducerCase {
  const char* name;
  Producer<T> run;
};

template <class T>
std::vector<std::string> texts_of(T* const* p, uint64_t n) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < n; ++i) out.push_back(text_of(p[i]));
  return out;
}

inline void destroy(ExprImpl* e) { vexo_expr_destroy(e); }
inline void destroy(TermImpl* t) { vexo_term_destroy(t); }

// `make` builds the kN source objects, the same on every call.
template <class T, class Make>
void expect_producer_reads_before(const ProducerCase<T>& k, Make&& make) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(std::string(k.name) + ", " + layout.name);
    const uint64_t m = layout.n(), s0 = layout.src0(), o0 = layout.dst0();
    std::vector<T*> sources = make();
    Slots<T> slots(m);
    k.run(sources.data() + s0, slots.p.data(), m);
    const std::vector<std::string> expect = texts_of(slots.p.data(), m);
    for (T* s : sources) destroy(s);

    std::vector<T*> originals = make();
    std::vector<T*> buffer = originals;
    k.run(buffer.data() + s0, buffer.data() + o0, m);
    EXPECT_TRUE(texts_of(buffer.data() + o0, m) == expect);
    for (uint64_t i = 0; i < m; ++i) destroy(buffer[o0 + i]);
    for (T* s : originals) destroy(s);
  }
}

TEST_F(OverlappingListsTest, ExpressionProducersIntoTheirSourceBuffer) {
  Expr e = make_expr(1, {{2, {v(3)}}});
  Term t = make_term(-2, {v(5)});
  const ProducerCase<ExprImpl> cases[] = {
      {"sqr", [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_sqr(s, o, n); }},
      {"expr_mul_expr", [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_expr_mul_expr(s, s, o, n); }},
      {"scalar_expr_mul_expr",
       [&](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_scalar_expr_mul_expr(e.get(), s, o, n); }},
      {"var_mul_expr", [&](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_var_mul_expr(v(2), s, o, n); }},
      {"term_mul_expr",
       [&](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_term_mul_expr(t.get(), s, o, n); }},
      {"simplify", [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_simplify(s, o, n); }},
      {"simplify_as_binary",
       [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_simplify_as_binary(s, o, n); }},
      {"clone", [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_clone(s, o, n); }},
      {"between",
       [](ExprImpl* const* s, ExprImpl** o, uint64_t n) { vexo_array_between(s, 0, Num(0).p(), Num(1).p(), o, n); }},
  };
  for (const ProducerCase<ExprImpl>& k : cases) {
    expect_producer_reads_before(k, [&] {
      ExprList l = exprs();
      std::vector<ExprImpl*> p = l.p;
      l.p.clear();
      return p;
    });
  }
}

TEST_F(OverlappingListsTest, TermProducersIntoTheirSourceBuffer) {
  Num three(3);
  Term t = make_term(5, {v(1)});
  const ProducerCase<TermImpl> cases[] = {
      {"var_mul_term", [&](TermImpl* const* s, TermImpl** o, uint64_t n) { vexo_array_var_mul_term(v(4), s, o, n); }},
      {"coeff_mul_term",
       [&](TermImpl* const* s, TermImpl** o, uint64_t n) { vexo_array_coeff_mul_term(three.p(), s, o, n); }},
      {"term_mul_term",
       [&](TermImpl* const* s, TermImpl** o, uint64_t n) { vexo_array_term_mul_term(t.get(), s, o, n); }},
      {"term_mul_term_array",
       [](TermImpl* const* s, TermImpl** o, uint64_t n) { vexo_array_term_mul_term_array(s, s, o, n); }},
  };
  for (const ProducerCase<TermImpl>& k : cases) expect_producer_reads_before(k, [&] { return new_terms(); });
}

TEST_F(OverlappingListsTest, LiteralsInvertedIntoTheirOwnBuffer) {
  std::vector<uint32_t> lits(kN);
  for (uint64_t i = 0; i < kN; ++i) lits[i] = v(i) | (i % 3 == 0 ? VarSet::kNegBit : 0u);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const uint64_t m = layout.n(), s0 = layout.src0(), o0 = layout.dst0();
    std::vector<uint32_t> expect(m), buffer = lits;
    vexo_array_invert_var(lits.data() + s0, expect.data(), m);
    vexo_array_invert_var(buffer.data() + s0, buffer.data() + o0, m);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), buffer.begin() + static_cast<std::ptrdiff_t>(o0)));
  }
}

// Sums along an axis written over the start of their own source buffer.
TEST_F(OverlappingListsTest, AxisSumsIntoTheirSourceBuffer) {
  const uint64_t shape[] = {kN / 2, 2};
  for (int axis : {0, 1}) {
    SCOPED_TRACE(axis);
    const uint64_t m = axis == 0 ? 2 : kN / 2;
    ExprList src = exprs();
    Slots<ExprImpl> slots(m);
    vexo_array_vector_sum(src.p.data(), 0, shape, 2, axis, slots.p.data());

    ExprList originals = exprs();
    std::vector<ExprImpl*> buffer = originals.p;
    vexo_array_vector_sum(buffer.data(), 0, shape, 2, axis, buffer.data());
    EXPECT_TRUE(texts_of(buffer.data(), m) == texts_of(slots.p.data(), m));
    for (uint64_t i = 0; i < m; ++i) vexo_expr_destroy(buffer[i]);
  }
}

}  // namespace
