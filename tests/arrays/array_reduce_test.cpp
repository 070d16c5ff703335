// One-hot decoding and sums through the C interface: group rules with the
// wrapping 32-bit sum, axis handling and errors; whole and per-axis sums of
// every kind, element-type codes, and identical texts with one and four
// workers on lists around the parallel threshold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_support.hpp"
#include "core/expr_impl.hpp"

namespace {

using namespace vexo_test;
using testing::StrEq;
using testing::ThrowsMessage;
using vexo::energy_t;

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// A Coeff array of the given values and shape, set through the carrier so
// values beyond 32 bits are possible.
Ary coeffs(const std::vector<energy_t>& values, std::vector<uint64_t> shape) {
  Ary a(vexo_ary_create_coeff_zero(shape.data(), shape.size()));
  for (size_t i = 0; i < values.size(); ++i) vexo_ary_set_coeff(a.get(), i, Num(values[i]).p());
  return a;
}

TEST(OneHotTest, GroupRules) {
  struct Case {
    std::vector<int32_t> group;
    int32_t decoded;
  } cases[] = {
      {{0, 1, 0}, 1},   {{1, 1, 0}, -1}, {{0, 0, 0}, -1}, {{0, 0, 1}, 2}, {{1, -1, 1}, 2},
      {{2, -1}, -1},    {{}, -1},        {{1}, 0},
      {{kMax32, kMax32, 1, 1, 1}, 4},  // the wrapped 32-bit sum is 1
      {{-kMax32 - 1, -kMax32 - 1, 1}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.group));
    const uint64_t shape[] = {k.group.size()};
    int32_t out = 77;
    vexo_onehot_to_int(k.group.data(), shape, 1, &out);
    EXPECT_EQ(out, k.decoded);
    std::vector<energy_t> values(k.group.begin(), k.group.end());
    Ary a = coeffs(values, {k.group.size()});
    Ary r(vexo_ary_onehot_to_int(a.get(), 0));
    EXPECT_EQ(ary_text(r.get()), "{" + std::to_string(k.decoded) + "}");
  }
  // Values beyond 32 bits are clamped before the wrapping sum.
  const energy_t big = energy_t(1) << 40;
  Ary a = coeffs({big, big, 1, 1, 1}, {5});
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(a.get(), 0)).get()), "{4}");
  Ary n = coeffs({-big, -big, 1}, {3});
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(n.get(), 0)).get()), "{2}");
}

TEST(OneHotTest, AxesShapesAndErrors) {
  Ary a = coeffs({0, 1, 0, 1, 1, 0}, {2, 3});
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(a.get(), 1)).get()), "{1,-1}");
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(a.get(), 0)).get()), "{1,-1,-1}");
  Ary empty_axis = coeffs({}, {2, 0});
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(empty_axis.get(), 1)).get()), "{-1,-1}");
  Ary other = Ary(vexo_ary_onehot_to_int(empty_axis.get(), 0));
  EXPECT_EQ(vexo_ary_total(other.get()), 0u);
  Ary cube = coeffs({0, 0, 1, 0, 0, 1, 0, 0}, {2, 2, 2});
  EXPECT_EQ(ary_text(Ary(vexo_ary_onehot_to_int(cube.get(), 1)).get()), "{{1,-1},{-1,0}}");

  // The flat form groups along the last axis.
  const int32_t flat[] = {0, 1, 0, 1, 1, 0};
  const uint64_t s23[] = {2, 3}, s03[] = {0, 3};
  int32_t out[2] = {9, 9};
  vexo_onehot_to_int(flat, s23, 2, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  int32_t untouched[2] = {9, 9};
  vexo_onehot_to_int(flat, nullptr, 0, untouched);
  vexo_onehot_to_int(flat, s03, 2, untouched);
  EXPECT_EQ(untouched[0], 9);

  Ary scalar = coeffs({1}, {});
  const uint64_t s2[] = {2};
  Ary exprs(vexo_ary_create_expr_zero(s2, 1));
  struct Case {
    const char* name;
    const ArrayImpl* a;
    int axis;
    const char* message;
  } cases[] = {
      {"not Coeff", exprs.get(), 0, "onehot_to_int requires Coeff array"},
      {"0-dim", scalar.get(), 0, "onehot_to_int: ndim must be >= 1"},
      {"0-dim, any axis", scalar.get(), -3, "onehot_to_int: ndim must be >= 1"},
      {"axis -1", a.get(), -1, "onehot_to_int: axis out of range"},
      {"axis = ndim", a.get(), 2, "onehot_to_int: axis out of range"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_THAT([&] { return vexo_ary_onehot_to_int(k.a, k.axis); },
                ThrowsMessage<std::invalid_argument>(StrEq(k.message)));
  }
}

class ArraySumTest : public testing::Test {
 protected:
  void SetUp() override {
    vexo_var_reset();
    x = vexo_new_var("x");
    y = vexo_new_var("y");
  }
  uint32_t x = 0, y = 0;
};

TEST_F(ArraySumTest, WholeSums) {
  Expr e0 = make_expr(1, {{1, {x}}}), e1 = make_expr(-3, {{2, {y}}});
  ExprImpl* list[] = {e0.get(), e1.get()};
  EXPECT_EQ(expr_text(Expr(vexo_array_sum(list, 2)).get()), "-2 +x +2*y");
  Expr lone = make_expr(0, {{1, {x}}});
  ExprImpl* twice[] = {lone.get(), lone.get()};
  Expr xx(vexo_array_sum(twice, 2));
  EXPECT_EQ(expr_text(xx.get()), "x +x");
  EXPECT_EQ(vexo_expr_term_count(xx.get()), 2u);
  EXPECT_EQ(expr_text(Expr(vexo_array_sum(nullptr, 0)).get()), "0");

  const uint64_t s2[] = {2}, s0[] = {0};
  const uint32_t lits[] = {x, y | 0x80000000u};
  const int32_t vals[] = {4, -9};
  Term t0 = make_term(0, {x}), t1 = make_term(5, {y});
  TermImpl* terms[] = {t0.get(), t1.get()};
  Ary pairs(vexo_ary_create_exprexpr(list, twice, s2, 1));
  struct Case {
    const char* name;
    Ary a;
    const char* text;
  } cases[] = {
      {"var", Ary(vexo_ary_create_var(lits, s2, 1)), "x +~y"},
      {"coeff", Ary(vexo_ary_create_coeff(vals, s2, 1)), "-5"},
      {"term, coefficient 0 vanishes", Ary(vexo_ary_create_term(terms, s2, 1)), "5*y"},
      {"exprexpr sums penalties", Ary(vexo_ary_create_exprexpr(list, twice, s2, 1)), "-2 +x +2*y"},
      {"0-dim", Ary(vexo_ary_create_expr(list, nullptr, 0)), "1 +x"},
      {"total 0", Ary(vexo_ary_create_expr_zero(s0, 1)), "0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(expr_text(Expr(vexo_ary_sum(k.a.get())).get()), k.text);
  }
}

TEST_F(ArraySumTest, AxisSums) {
  const uint64_t s23[] = {2, 3};
  Ary v(vexo_ary_create_var_named("v", s23, 2));
  Ary cols(vexo_ary_vector_sum(v.get(), 0));
  Ary rows(vexo_ary_vector_sum(v.get(), 1));
  EXPECT_EQ(ary_text(cols.get()), "{v[0][0] +v[1][0],v[0][1] +v[1][1],v[0][2] +v[1][2]}");
  EXPECT_EQ(ary_text(rows.get()), "{v[0][0] +v[0][1] +v[0][2],v[1][0] +v[1][1] +v[1][2]}");
  EXPECT_EQ(vexo_ary_type(rows.get()), 0);

  const int32_t vals[] = {1, 2, 3};
  const uint64_t s3[] = {3}, s20[] = {2, 0}, s02[] = {0, 2};
  Ary line(vexo_ary_create_coeff(vals, s3, 1));
  Ary total(vexo_ary_vector_sum(line.get(), 0));
  EXPECT_EQ(vexo_ary_ndim(total.get()), 0u);
  EXPECT_EQ(expr_texts(total.get()), std::vector<std::string>{"6"});
  Ary e20(vexo_ary_create_expr_zero(s20, 2)), e02(vexo_ary_create_expr_zero(s02, 2));
  EXPECT_EQ(ary_text(Ary(vexo_ary_vector_sum(e20.get(), 1)).get()), "{0,0}");
  EXPECT_EQ(vexo_ary_total(Ary(vexo_ary_vector_sum(e20.get(), 0)).get()), 0u);
  EXPECT_EQ(vexo_ary_total(Ary(vexo_ary_vector_sum(e02.get(), 1)).get()), 0u);

  Ary scalar(vexo_ary_create_coeff(vals, nullptr, 0));
  EXPECT_THAT([&] { return vexo_ary_vector_sum(scalar.get(), 0); },
              ThrowsMessage<std::invalid_argument>(StrEq("vector_sum: ndim must be >= 1")));
  for (int axis : {-1, 2, 1000}) {
    EXPECT_THAT([&] { return vexo_ary_vector_sum(v.get(), axis); },
                ThrowsMessage<std::out_of_range>(StrEq("vector_sum: axis out of range")));
  }
}

// Literal and term arrays past the parallel threshold, checked against
// texts written out from the elements: c*v[i][j] with c in {-1, 0, 1}
// (every zero product vanishing), summed whole and along each axis.
TEST_F(ArraySumTest, LargeVarAndTermSumsAgainstWrittenTexts) {
  struct Grid {
    uint64_t rows, cols;
  } grids[] = {{1, 3}, {100, 10}, {501, 2}, {3, 700}};
  for (const Grid& g : grids) {
    SCOPED_TRACE(std::to_string(g.rows) + "x" + std::to_string(g.cols));
    vexo_var_reset();
    const uint64_t shape[] = {g.rows, g.cols};
    Ary v(vexo_ary_create_var_named("v", shape, 2));
    std::vector<int32_t> coeffs(g.rows * g.cols);
    for (uint64_t k = 0; k < coeffs.size(); ++k) coeffs[k] = static_cast<int32_t>((k * 7 + k / 3) % 3) - 1;
    Ary c(vexo_ary_create_coeff(coeffs.data(), shape, 2));
    Ary t(vexo_ary_mul(c.get(), v.get()));
    ASSERT_EQ(vexo_ary_type(t.get()), 2);

    // The text of a sum of the elements at the given (row, column) pairs.
    auto written = [&](const std::vector<std::pair<uint64_t, uint64_t>>& at, bool with_coeffs) {
      std::string out;
      for (const auto& [i, j] : at) {
        const int32_t k = with_coeffs ? coeffs[i * g.cols + j] : 1;
        if (k == 0) continue;
        if (!out.empty()) out += k < 0 ? " " : " +";
        out += (k < 0 ? "-v[" : "v[") + std::to_string(i) + "][" + std::to_string(j) + "]";
      }
      return out.empty() ? std::string("0") : out;
    };
    std::vector<std::pair<uint64_t, uint64_t>> all;
    for (uint64_t i = 0; i < g.rows; ++i) {
      for (uint64_t j = 0; j < g.cols; ++j) all.emplace_back(i, j);
    }
    for (bool with_coeffs : {false, true}) {
      SCOPED_TRACE(with_coeffs ? "terms" : "literals");
      const ArrayImpl* a = with_coeffs ? t.get() : v.get();
      EXPECT_EQ(expr_text(Expr(vexo_ary_sum(a)).get()), written(all, with_coeffs));
      std::vector<std::string> cols, rows;
      for (uint64_t j = 0; j < g.cols; ++j) {
        std::vector<std::pair<uint64_t, uint64_t>> line;
        for (uint64_t i = 0; i < g.rows; ++i) line.emplace_back(i, j);
        cols.push_back(written(line, with_coeffs));
      }
      for (uint64_t i = 0; i < g.rows; ++i) {
        std::vector<std::pair<uint64_t, uint64_t>> line;
        for (uint64_t j = 0; j < g.cols; ++j) line.emplace_back(i, j);
        rows.push_back(written(line, with_coeffs));
      }
      EXPECT_EQ(expr_texts(Ary(vexo_ary_vector_sum(a, 0)).get()), cols);
      EXPECT_EQ(expr_texts(Ary(vexo_ary_vector_sum(a, 1)).get()), rows);
    }
    // A coefficient array sums to its constant.
    long long total = 0;
    for (int32_t k : coeffs) total += k;
    EXPECT_EQ(expr_text(Expr(vexo_ary_sum(c.get())).get()), std::to_string(total));
  }
}

TEST_F(ArraySumTest, FlatAxisSumsByElementCode) {
  const uint32_t a = vexo_new_var("a"), b = vexo_new_var("b"), c = vexo_new_var("c"), d = vexo_new_var("d");
  const uint64_t s22[] = {2, 2};
  auto run = [&](const void* src, int code, int axis) {
    ExprImpl* out[2] = {};
    vexo_array_vector_sum(src, code, s22, 2, axis, out);
    std::vector<std::string> texts;
    for (ExprImpl* e : out) {
      texts.push_back(expr_text(e));
      vexo_expr_destroy(e);
    }
    return texts;
  };
  const uint32_t lits[] = {a, b, c, d};
  EXPECT_EQ(run(lits, 1, 0), (std::vector<std::string>{"a +c", "b +d"}));
  EXPECT_EQ(run(lits, 1, 1), (std::vector<std::string>{"a +b", "c +d"}));
  // Code 2 appends copies of the terms as they are, a zero one included
  // once the sum holds a term.
  Term t0 = make_term(2, {a}), t1 = make_term(0, {b}), t2 = make_term(0, {c}), t3 = make_term(-1, {d});
  TermImpl* terms[] = {t0.get(), t1.get(), t2.get(), t3.get()};
  EXPECT_EQ(run(terms, 2, 0), (std::vector<std::string>{"2*a +0*c", "-d"}));
}

// Any other element type code reads nothing (the source here is null) and
// leaves every output a new zero expression, one per position of the
// other axes, so a caller may destroy them all.
TEST(ArraySumFlatTest, UnknownElementCodesGiveZeroSums) {
  struct Case {
    int code;
    std::vector<uint64_t> shape;
    int axis;
    size_t outputs;
  } cases[] = {
      {-1, {2, 2}, 0, 2}, {3, {2, 3}, 1, 2}, {4, {3}, 0, 1},
      {5, {2, 0}, 1, 2},  {1 << 30, {0, 2}, 1, 0}, {7, {2, 3, 4}, 1, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    std::vector<ExprImpl*> out(k.outputs + 1, nullptr);
    ExprImpl* const marker = reinterpret_cast<ExprImpl*>(uintptr_t{0x5a5a});
    out.back() = marker;
    vexo_array_vector_sum(nullptr, k.code, k.shape.data(), k.shape.size(), k.axis, out.data());
    EXPECT_EQ(out.back(), marker) << "written past the outputs";
    for (size_t j = 0; j < k.outputs; ++j) {
      ASSERT_NE(out[j], nullptr) << j;
      EXPECT_EQ(expr_text(out[j]), "0");
      EXPECT_EQ(vexo_expr_term_count(out[j]), 0u);
      vexo_expr_destroy(out[j]);
    }
  }
}

// A whole sum lays out its terms as one worker does: its first slot holds
// the first term exactly when that term came from the first slot of its
// element, every other term follows in order. So a term added afterwards
// goes to the end (or, when the first slot is empty, to the front), and
// after scaling by 0 it takes over the zeroed first slot. Lists of at
// least 1,000 elements, so in the four-worker run the sum is built in
// parallel, with the first terms in the first, second or no range.
TEST_F(ArraySumTest, TermLayoutOfLargeSums) {
  const uint64_t n = 4001;
  const uint64_t shape[] = {n};
  Ary vars(vexo_ary_create_var_named("v", shape, 1));
  const uint32_t v0 = vexo_ary_get_var(vars.get(), 0);
  const uint32_t z = vexo_new_var("z");
  auto var = [&](uint64_t i) { return v0 + static_cast<uint32_t>(i); };
  std::vector<Term> term_owner;
  std::vector<TermImpl*> terms;
  for (uint64_t i = 0; i < n; ++i) {
    term_owner.push_back(make_term(static_cast<long long>(i % 3) + 1, {var(i)}));
    terms.push_back(term_owner.back().get());
  }
  Ary term_array(vexo_ary_create_term(terms.data(), shape, 1));
  // Expression lists: element i is 1*v[i] for i >= from, nothing before;
  // the `zeroed` elements from there on hold only a further term 0*x.
  std::vector<Expr> owner;
  auto list = [&](uint64_t from, uint64_t zeroed) {
    std::vector<ExprImpl*> l;
    for (uint64_t i = 0; i < n; ++i) {
      std::vector<TermSpec> t;
      if (i >= from) t.push_back({1, {var(i)}});
      if (i >= from && i < from + zeroed) t.push_back({1, {x}});
      Expr e = make_expr(0, t);
      if (i >= from && i < from + zeroed) vexo_expr_imul_int(e.get(), Num(0).p());
      l.push_back(e.get());
      owner.push_back(std::move(e));
    }
    return l;
  };
  using Sum = std::function<ExprImpl*()>;
  const std::vector<ExprImpl*> plain = list(0, 0), late = list(1500, 0), none = list(n, 0), zero_head = list(0, 1),
                               late_zero_head = list(2500, 3);
  auto flat = [&](const std::vector<ExprImpl*>& l) { return [&l] { return vexo_array_sum(l.data(), l.size()); }; };
  struct Case {
    const char* name;
    Sum sum;
    uint64_t terms;
    bool first_slot;
  } cases[] = {
      {"var array", [&] { return vexo_ary_sum(vars.get()); }, n, true},
      {"term array", [&] { return vexo_ary_sum(term_array.get()); }, n, true},
      {"expressions", flat(plain), n, true},
      {"terms from element 1500 on", flat(late), n - 1500, true},
      {"no terms", flat(none), 0, false},
      {"element 0 holds only a further term", flat(zero_head), n, false},
      {"the first elements with terms hold only further terms", flat(late_zero_head), n - 2500, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Expr s(k.sum());
    EXPECT_EQ(vexo_expr_term_count(s.get()), k.terms);
    EXPECT_EQ(s->has_first(), k.first_slot);
    const std::string text = expr_text(s.get());
    Expr plus_z(vexo_expr_clone_add_var(s.get(), z));
    const std::string tail = text == "0" ? "z" : text + " +z";
    EXPECT_EQ(expr_text(plus_z.get()), k.first_slot || k.terms == 0 ? tail : "z +" + text);
    vexo_expr_imul_int(s.get(), Num(0).p());
    vexo_expr_iadd_var(s.get(), z);
    EXPECT_EQ(vexo_expr_term_count(s.get()), k.first_slot ? k.terms : k.terms + 1);
  }
}

// Sums, axis sums and their inputs built the same way in every process:
// lists of 999, 1000 and 5000 expressions (below and above the parallel
// threshold), some of them with an empty first slot and further zero terms,
// and grids of literals, coefficients and their products of those sizes.
std::string large_sums() {
  vexo_var_reset();
  std::mt19937_64 rng(1313);
  std::vector<uint32_t> vars;
  for (int i = 0; i < 12; ++i) vars.push_back(vexo_new_var(("s" + std::to_string(i)).c_str()));
  std::string out;
  for (uint64_t n : {999u, 1000u, 5000u}) {
    std::vector<Expr> owned;
    std::vector<ExprImpl*> list;
    for (uint64_t i = 0; i < n; ++i) {
      Expr e = make_expr(static_cast<long long>(rng() % 7) - 3);
      // Every range start of four workers gets an element that holds only
      // further terms, all zero, ahead of the next element's first term.
      const bool zeroed = i % 250 == 0 || rng() % 5 == 0;
      const int terms = static_cast<int>(rng() % 4) + (zeroed ? 2 : 0);
      for (int t = 0; t < terms; ++t) {
        Term term = make_term(static_cast<long long>(rng() % 5) - 2, {vars[rng() % 12], vars[rng() % 12]});
        vexo_expr_iadd_term(e.get(), term.get());
      }
      if (zeroed) vexo_expr_imul_int(e.get(), Num(0).p());
      list.push_back(e.get());
      owned.push_back(std::move(e));
    }
    out += expr_text(Expr(vexo_array_sum(list.data(), n)).get()) + "\n";
    const uint64_t shape[] = {n};
    Ary a(vexo_ary_create_expr(list.data(), shape, 1));
    out += expr_text(Expr(vexo_ary_sum(a.get())).get()) + "\n";
    const uint64_t grid[] = {n / 10, 10};
    Ary g(vexo_ary_create_expr(list.data(), grid, 2));
    out += ary_text(Ary(vexo_ary_vector_sum(g.get(), 0)).get()) + "\n";
    out += ary_text(Ary(vexo_ary_vector_sum(g.get(), 1)).get()) + "\n";
    // The same grid as literals, coefficients and their products (a zero
    // coefficient among them).
    std::vector<uint32_t> lits;
    std::vector<int32_t> coeffs;
    for (uint64_t i = 0; i < n / 10 * 10; ++i) {
      lits.push_back(vars[rng() % 12] ^ (rng() % 2 == 0 ? 0u : 0x80000000u));
      coeffs.push_back(static_cast<int32_t>(rng() % 5) - 2);
    }
    Ary lv(vexo_ary_create_var(lits.data(), grid, 2));
    Ary cv(vexo_ary_create_coeff(coeffs.data(), grid, 2));
    Ary tv(vexo_ary_mul(cv.get(), lv.get()));
    for (const Ary* k : {&lv, &cv, &tv}) {
      out += expr_text(Expr(vexo_ary_sum(k->get())).get()) + "\n";
      out += ary_text(Ary(vexo_ary_vector_sum(k->get(), 0)).get()) + "\n";
      out += ary_text(Ary(vexo_ary_vector_sum(k->get(), 1)).get()) + "\n";
    }
  }
  return out;
}

TEST(ArraySumThreadsTest, DISABLED_PrintLargeSums) { std::fputs(("<<<" + large_sums() + ">>>").c_str(), stdout); }


TEST(ArraySumThreadsTest, SameTextsWithOneAndFourWorkers) {
  const std::string one = printed_by("ArraySumThreadsTest.DISABLED_PrintLargeSums", "1");
  const std::string four = printed_by("ArraySumThreadsTest.DISABLED_PrintLargeSums", "4");
  EXPECT_GT(one.size(), 10000u);
  EXPECT_TRUE(one == four) << "texts differ";
}

}  // namespace
