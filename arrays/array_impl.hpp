// The object behind every array handle: an n-dimensional row-major array
// whose elements are all of one kind. Each kind uses a fixed set of buffers
// (kKindBuffers); the few primitives here (make, copy_elem, elem_as_expr,
// the destructor) are the only code that knows which, so every operation
// built on them handles all six kinds alike.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/expr_impl.hpp"
#include "core/term_impl.hpp"
#include "core/var_int_impl.hpp"
#include "vexo/energy.hpp"

// Kind codes as vexo_ary_type reports them.
enum class ArrayKind : int32_t { Expr = 0, Var = 1, Term = 2, Coeff = 3, VarInt = 4, ExprExpr = 5 };

namespace vexo::array {

// Buffers an array may hold one entry per element in.
enum Buffer : uint8_t {
  kExprs = 1 << 0,
  kVars = 1 << 1,
  kTerms = 1 << 2,
  kCoeffs = 1 << 3,
  kVarints = 1 << 4,
  kBodies = 1 << 5,
};

// The buffers each kind fills (indexed by the kind code); all others stay
// empty. VarInt keeps the integer variable and its expression at the same
// index, ExprExpr the penalty (exprs) and the expression it constrains.
inline constexpr uint8_t kKindBuffers[6] = {kExprs, kVars, kTerms, kCoeffs, kExprs | kVarints, kExprs | kBodies};

inline constexpr uint8_t buffers_of(ArrayKind k) { return kKindBuffers[static_cast<int32_t>(k)]; }

// Product of the extents (1 for no extent, 0 when any extent is 0);
// std::length_error when it does not fit 64 bits, so no buffer is ever
// sized from a wrapped total.
uint64_t checked_total(const uint64_t* shape, uint64_t ndim);

}  // namespace vexo::array

struct ArrayImpl {
  ArrayKind kind = ArrayKind::Expr;
  std::vector<uint64_t> shape;
  std::vector<uint64_t> strides;
  std::vector<ExprImpl*> exprs;
  std::vector<uint32_t> vars;
  std::vector<TermImpl*> terms;
  std::vector<vexo::energy_t> coeffs;
  std::vector<VarIntImpl*> varints;
  std::vector<ExprImpl*> bodies;

  ArrayImpl() = default;
  ArrayImpl(const ArrayImpl&) = delete;
  ArrayImpl& operator=(const ArrayImpl&) = delete;
  // Destroys every owned object (null slots skipped), then the buffers.
  ~ArrayImpl();

  // A new array of this kind and shape: strides set, the kind's buffers
  // sized to the checked total (pointer slots null, literals 0, coefficients
  // 0), ready to be filled slot by slot.
  static std::unique_ptr<ArrayImpl> make(ArrayKind kind, std::vector<uint64_t> shape);
  static std::unique_ptr<ArrayImpl> make(ArrayKind kind, const uint64_t* shape, uint64_t ndim);
  // make(), then fill(array, i) for every slot in flat order; the caller
  // owns the result. A failing fill frees what was filled so far.
  template <class Fill>
  static ArrayImpl* build(ArrayKind kind, const uint64_t* shape, uint64_t ndim, Fill&& fill) {
    auto a = make(kind, shape, ndim);
    const uint64_t n = a->total();
    for (uint64_t i = 0; i < n; ++i) fill(*a, i);
    return a.release();
  }

  uint64_t ndim() const { return shape.size(); }
  // Entries per used buffer (1 for a 0-dimensional array).
  uint64_t total() const;
  void compute_strides();

  // Deep copy of element si of src (same kind as this) into slot di, which
  // must be empty or hold a value type (literal, coefficient).
  void copy_elem(const ArrayImpl& src, uint64_t si, uint64_t di);
  // Element i as an expression: Var 1*x, Term c*... (zero for coefficient
  // 0), Coeff a constant, VarInt the variable's expression, ExprExpr the
  // penalty.
  ExprImpl elem_as_expr(uint64_t i) const;

  std::unique_ptr<ArrayImpl> clone() const;
  std::unique_ptr<ArrayImpl> to_expr() const;

  // Text of element i alone.
  std::string elem_str(uint64_t i) const;
  // Text of the sub-array at flat offset o and dimension d: "{a,b,...}",
  // nested once per remaining dimension (built without recursion).
  std::string str_recursive(uint64_t o, uint64_t d) const;
  // Whole array; "{}" for a 0-dimensional one (its element is not shown).
  std::string str() const;
};

namespace vexo::array {

// Stores `fresh` in an owning slot and destroys what the slot held; the
// caller builds `fresh` first, so a slot set to a copy of its own element
// stays valid. Storing the slot's own object again changes nothing.
template <class T>
void replace_slot(T*& slot, T* fresh) {
  if (slot == fresh) return;
  T* old = slot;
  slot = fresh;
  delete old;
}

}  // namespace vexo::array
