// Substitution of expressions for literals. A term's image is its coefficient
// times the product of the replacements of its literals (a literal without
// one standing for itself), and the images are added up unsimplified. Large
// expressions are cut into par_for chunks; each chunk lists its images' terms
// in term order and the caller stitches the chunks in chunk order, so the
// result is term for term the serial one at any worker count.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/expr_impl.hpp"

namespace vexo {

class Substitution {
 public:
  // keys[i] -> values[i]; a later duplicate key replaces the earlier one.
  // Keys match literals in all 32 bits, so a plain id never matches a
  // negated literal and vice versa. Nothing is read when count is 0. The
  // replacement expressions are lent: they must outlive this object and
  // stay unchanged while it is used.
  Substitution(const uint32_t* keys, const ExprImpl* const* values, uint64_t count);

  // c times the product of the replacements of t's literals, in order, the
  // running product always the left operand of ExprImpl::mul.
  ExprImpl image(const TermImpl& t) const;

  // e's constant plus the images of e's terms (the first term when present,
  // then every further term), added by the rule of ExprImpl::iadd_expr.
  // Runs on thread_count() workers when there are more than 999 terms; e
  // must not change during the call.
  ExprImpl apply(const ExprImpl& e) const;

 private:
  std::unordered_map<uint32_t, const ExprImpl*> map_;
};

}  // namespace vexo
