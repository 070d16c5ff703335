// Test helpers for element-wise arithmetic: a fixture with six named
// variables, lists of owned expressions or terms with the raw pointer
// buffers the flat functions take, and arrays of every kind built from
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arrays/array_impl.hpp"
#include "arrays/array_support.hpp"
#include "core/term_impl.hpp"
#include "core/var_set.hpp"

namespace vexo_test {

inline uint32_t negated(uint32_t v) { return v | VarSet::kNegBit; }

// Owned expressions and the buffer of their pointers (slots may be
// replaced by the functions under test; the list frees what it holds).
struct ExprList {
  std::vector<ExprImpl*> p;
  ExprList() = default;
  explicit ExprList(std::vector<Expr> es) {
    for (Expr& e : es) p.push_back(e.release());
  }
  template <class... E>
  static ExprList of(E... es) {
    ExprList l;
    (l.p.push_back(es.release()), ...);
    return l;
  }
  ExprList(const ExprList&) = delete;
  ExprList& operator=(const ExprList&) = delete;
  ExprList(ExprList&& o) noexcept : p(std::move(o.p)) {}
  ~ExprList() {
    for (ExprImpl* e : p) vexo_expr_destroy(e);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ExprImpl* e : p) out.push_back(expr_text(e));
    return out;
  }
  uint64_t n() const { return p.size(); }
};

struct TermList {
  std::vector<TermImpl*> p;
  TermList() = default;
  template <class... T>
  explicit TermList(T... ts) {
    (p.push_back(ts.release()), ...);
  }
  TermList(const TermList&) = delete;
  TermList& operator=(const TermList&) = delete;
  ~TermList() {
    for (TermImpl* t : p) vexo_term_destroy(t);
  }
};

// Out slots of a producer, poisoned so that an untouched slot shows.
template <class T>
struct Slots {
  std::vector<T*> p;
  explicit Slots(size_t n) : p(n, reinterpret_cast<T*>(uintptr_t{0x5a5a})) {}
  Slots(const Slots&) = delete;
  ~Slots();
};
template <>
inline Slots<TermImpl>::~Slots() {
  for (TermImpl* t : p)
    if (t != reinterpret_cast<TermImpl*>(uintptr_t{0x5a5a})) vexo_term_destroy(t);
}
template <>
inline Slots<ExprImpl>::~Slots() {
  for (ExprImpl* e : p)
    if (e != reinterpret_cast<ExprImpl*>(uintptr_t{0x5a5a})) vexo_expr_destroy(e);
}

inline std::string text_of(const TermImpl* t) {
  return vexo_term_str(t);
}
inline std::string text_of(const ExprImpl* e) { return vexo_expr_str(e); }

// Six variables a, b, c, x, y, z registered afresh for every test.
class ArithFixture : public AbcTest {
 protected:
  void SetUp() override {
    AbcTest::SetUp();
    x = vexo_new_var("x");
    y = vexo_new_var("y");
    z = vexo_new_var("z");
  }
  uint32_t x = 0, y = 0, z = 0;

  // The destination most tables start from: [x, 1 + y].
  ExprList base_list() const { return list(make_expr(0, {{1, {x}}}), make_expr(1, {{1, {y}}})); }
  template <class... E>
  static ExprList list(E... es) {
    return ExprList::of(std::move(es)...);
  }
  // Term records 2*a*b*c (with a further-literal block) and -z, stored by
  // value one after another.
  std::vector<TermImpl> records() const {
    const uint32_t abc[] = {a, b, c};
    std::vector<TermImpl> r;
    r.emplace_back(2, abc, 3);
    r.emplace_back(-1, &z, 1);
    return r;
  }
  // Runs an in-place list operation on [x, 1 + y] and compares the texts;
  // with n = 0 it must leave the list as it was, objects included.
  using ListRun = std::function<void(ExprImpl**, uint64_t)>;
  void expect_on_base(const ListRun& run, const std::vector<std::string>& expect) const {
    ExprList dst = base_list();
    run(dst.p.data(), dst.n());
    EXPECT_EQ(dst.texts(), expect);
    ExprList untouched = base_list();
    const std::vector<ExprImpl*> before = untouched.p;
    run(untouched.p.data(), 0);
    EXPECT_EQ(untouched.p, before);
    EXPECT_EQ(untouched.texts(), (std::vector<std::string>{"x", "1 +y"}));
  }
  static Ary expr_array(const ExprList& l, std::vector<uint64_t> shape) {
    return Ary(vexo_ary_create_expr(l.p.data(), shape.data(), shape.size()));
  }
};

}  // namespace vexo_test
