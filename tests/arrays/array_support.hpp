// Test helpers for arrays: owning handles for arrays and expressions,
// expressions built from (constant, terms) descriptions, one small array of
// each kind, element texts read through the C interface, and the output of
// a printing test run in a fresh process with a chosen worker count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/carrier_support.hpp"
#include "core/spawn_self.hpp"
#include "vexo/vexo.h"

namespace vexo_test {

struct AryDeleter {
  void operator()(ArrayImpl* a) const { vexo_ary_destroy(a); }
};
using Ary = std::unique_ptr<ArrayImpl, AryDeleter>;

struct ExprDeleter {
  void operator()(ExprImpl* e) const { vexo_expr_destroy(e); }
};
using Expr = std::unique_ptr<ExprImpl, ExprDeleter>;

struct VarIntDeleter {
  void operator()(VarIntImpl* v) const { vexo_varint_destroy(v); }
};
using VarInt = std::unique_ptr<VarIntImpl, VarIntDeleter>;

struct TermSpec {
  long long c;
  std::vector<uint32_t> lits;
};

// k + the terms, each added with vexo_expr_iadd_term in order.
inline Expr make_expr(long long k, const std::vector<TermSpec>& terms = {}) {
  Expr e(vexo_expr_create_int(Num(k).p()));
  for (const TermSpec& t : terms) vexo_expr_iadd_term(e.get(), make_term(t.c, t.lits).get());
  return e;
}

// An integer variable in [min, max] over the one registered variable id
// (coefficient max - min); registers nothing.
inline VarInt varint_over(const char* name, long long min, long long max, uint32_t id) {
  ExprImpl* e = nullptr;
  VarInt v(vexo_varint_create_with_vars(name, Num(min).p(), Num(max).p(), Num(max - min).p(), &id, 1, &e));
  vexo_expr_destroy(e);
  return v;
}

inline std::string expr_text(const ExprImpl* e) { return vexo_expr_str(e); }
inline std::string ary_text(const ArrayImpl* a) { return vexo_ary_str(a); }

// Texts of the expression elements, one per flat index.
inline std::vector<std::string> expr_texts(const ArrayImpl* a) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < vexo_ary_total(a); ++i) out.push_back(vexo_expr_str(vexo_ary_get_expr_ref(a, i)));
  return out;
}

// A fresh registry holding the variables a, b and c.
class AbcTest : public testing::Test {
 protected:
  void SetUp() override {
    vexo_var_reset();
    a = vexo_new_var("a");
    b = vexo_new_var("b");
    c = vexo_new_var("c");
  }
  uint32_t a = 0, b = 0, c = 0;
};

// Two-element arrays of the given shape, one per kind in kind order, whose
// elements read as kKindElems says; the ExprExpr bodies are the Expr
// array's elements and the integer variables are named m and n.
inline constexpr const char* kKindElems[6] = {"1 +2*a,-2*b*c", "a,~b", "3*a*~c,-b", "4,-5", "6 +c,7", "6 +c,7"};

inline std::vector<Ary> one_of_each(uint32_t a, uint32_t b, uint32_t c, const std::vector<uint64_t>& shape) {
  constexpr uint32_t kNegBit = 0x80000000u;
  const uint32_t lits[] = {a, b | kNegBit};
  Term t0 = make_term(3, {a, c | kNegBit}), t1 = make_term(-1, {b});
  TermImpl* terms[] = {t0.get(), t1.get()};
  const int32_t vals[] = {4, -5};
  Expr e0 = make_expr(1, {{2, {a}}}), e1 = make_expr(0, {{-2, {b, c}}});
  Expr p0 = make_expr(6, {{1, {c}}}), p1 = make_expr(7);
  ExprImpl* exprs[] = {e0.get(), e1.get()};
  ExprImpl* pens[] = {p0.get(), p1.get()};
  VarInt v0 = varint_over("m", 0, 1, a), v1 = varint_over("n", 0, 1, b);
  VarIntImpl* vis[] = {v0.get(), v1.get()};
  const uint64_t* s = shape.data();
  const uint64_t nd = shape.size();
  std::vector<Ary> out;
  out.emplace_back(vexo_ary_create_expr(exprs, s, nd));
  out.emplace_back(vexo_ary_create_var(lits, s, nd));
  out.emplace_back(vexo_ary_create_term(terms, s, nd));
  out.emplace_back(vexo_ary_create_coeff(vals, s, nd));
  out.emplace_back(vexo_ary_create_varint(vis, pens, s, nd));
  out.emplace_back(vexo_ary_create_exprexpr(pens, exprs, s, nd));
  return out;
}

// What the DISABLED_ test `test` of this binary prints between "<<<" and
// ">>>" when run in a fresh process with VEXO_NUM_THREADS=workers.
inline std::string printed_by(const std::string& test, const char* workers) {
  const spawn_self::Outcome run = spawn_self::run_test(test, workers);
  EXPECT_TRUE(run.passed) << run.out.substr(0, 2000);
  const size_t begin = run.out.find("<<<"), end = run.out.rfind(">>>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "(no output)";
  return run.out.substr(begin + 3, end - begin - 3);
}

}  // namespace vexo_test
