// Test helpers for arrays: owning handles for arrays and expressions,
// expressions built from (constant, terms) descriptions, and element texts
// read through the C interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/carrier_support.hpp"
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

}  // namespace vexo_test
