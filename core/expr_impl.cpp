// Expressions: the first-slot rule of push_term, the additive operations
// (self-operands read from a snapshot) and the text form. Negation of the
// further terms runs through par_for on large expressions.
#include "core/expr_impl.hpp"

#include <algorithm>

#include "core/parallel.hpp"

namespace {
// Mask that clears bit 31, the negation bit, so has() compares bare variable ids.
constexpr uint32_t kIdMask = 0x7fffffffu;
}  // namespace

// Coefficient 1 is non-zero, so the new term counts at once as the first term.
ExprImpl::ExprImpl(uint32_t literal) : first_term(1, &literal, 1) {}

// The first term is copied even when its coefficient is zero; it then stays uncounted in the copy
// as well.
ExprImpl::ExprImpl(const ExprImpl& other) : constant(other.constant), first_term(other.first_term) {
  rest_terms.reserve(other.rest_terms.size());
  rest_terms.insert(rest_terms.end(), other.rest_terms.begin(), other.rest_terms.end());
}

ExprImpl::ExprImpl(ExprImpl&& other) noexcept
    : constant(std::move(other.constant)),
      first_term(std::move(other.first_term)),
      rest_terms(std::move(other.rest_terms)) {
  other.constant = 0;
  other.rest_terms.clear();
}

ExprImpl& ExprImpl::operator=(const ExprImpl& other) {
  // Copies into a temporary first and then move-assigns it, so a copy that throws leaves *this as
  // it was.
  if (this != &other) *this = ExprImpl(other);
  return *this;
}

ExprImpl& ExprImpl::operator=(ExprImpl&& other) noexcept {
  // Without this check, clearing other.rest_terms after the move would wipe this expression's own
  // terms.
  if (this == &other) return *this;
  constant = std::move(other.constant);
  other.constant = 0;
  first_term = std::move(other.first_term);
  rest_terms = std::move(other.rest_terms);
  other.rest_terms.clear();
  return *this;
}

ExprImpl::~ExprImpl() = default;

const TermImpl& ExprImpl::term_at(size_t i) const {
  // With a first term, index 0 is the first term and index 3 is rest_terms[2]; without one, index
  // 0 is rest_terms[0].
  if (has_first()) return i == 0 ? first_term : rest_terms[i - 1];
  return rest_terms[i];
}

// Forwards to the const overload; the const_cast only gives back access this non-const object
// already has.
TermImpl& ExprImpl::term_at(size_t i) { return const_cast<TermImpl&>(static_cast<const ExprImpl&>(*this).term_at(i)); }

std::vector<const TermImpl*> ExprImpl::flat_term_ptrs() const {
  std::vector<const TermImpl*> out;
  out.reserve(term_count());
  if (has_first()) out.push_back(&first_term);
  for (const TermImpl& t : rest_terms) out.push_back(&t);
  return out;
}

std::vector<TermImpl*> ExprImpl::flat_term_ptrs() {
  std::vector<TermImpl*> out;
  out.reserve(term_count());
  if (has_first()) out.push_back(&first_term);
  for (TermImpl& t : rest_terms) out.push_back(&t);
  return out;
}

void ExprImpl::push_term(const TermImpl& t) {
  if (has_first()) {
    rest_terms.push_back(t);
  } else {
    // Replaces the uncounted zero term that sat in the empty slot.
    first_term = t;
  }
}

void ExprImpl::push_term(TermImpl&& t) {
  if (has_first()) {
    rest_terms.push_back(std::move(t));
  } else {
    first_term = std::move(t);
  }
}

// Unlike term_at, slot numbers ignore whether the first term is present. A layout presized to
// total-1 further terms therefore gives each slot a fixed place, and distinct slots touch distinct
// objects, so workers may fill them at the same time.
void ExprImpl::write_term(size_t slot, TermImpl&& t) {
  if (slot == 0) {
    first_term = std::move(t);
  } else {
    rest_terms[slot - 1] = std::move(t);
  }
}

void ExprImpl::iadd_var(uint32_t literal) { push_term(TermImpl(1, &literal, 1)); }

void ExprImpl::isub_var(uint32_t literal) { push_term(TermImpl(-1, &literal, 1)); }

void ExprImpl::isub_term(const TermImpl& t) {
  TermImpl c(t);
  // Negates a copy, so the caller's term keeps its sign.
  c.coeff.backend().negate();
  push_term(std::move(c));
}

void ExprImpl::iadd_expr(const ExprImpl& other) {
  if (&other == this) {
    // Appending while iterating our own terms would read moved storage.
    const ExprImpl snapshot(other);
    iadd_expr(snapshot);
    return;
  }
  constant += other.constant;
  // Goes through push_term so it fills this expression's first slot when that is empty. For
  // example, an empty expression plus one with first A and further B gives first A and further B;
  // otherwise A is appended ahead of B.
  if (other.has_first()) push_term(other.first_term);
  // Further terms go straight to the end: they never take an empty slot.
  rest_terms.insert(rest_terms.end(), other.rest_terms.begin(), other.rest_terms.end());
}

void ExprImpl::isub_expr(const ExprImpl& other) {
  if (&other == this) {
    const ExprImpl snapshot(other);
    isub_expr(snapshot);
    return;
  }
  constant -= other.constant;
  // First term, then further terms, each pushed as a negated copy, so the term order of other is
  // kept.
  if (other.has_first()) isub_term(other.first_term);
  for (const TermImpl& t : other.rest_terms) isub_term(t);
}

void ExprImpl::negate() {
  constant.backend().negate();
  // Zero stays zero, so the first slot keeps its presence.
  first_term.coeff.backend().negate();
  // Each index negates only its own term's coefficient, so the workers never write the same
  // object.
  vexo::par_for(rest_terms.size(), [this](uint64_t i) { rest_terms[i].coeff.backend().negate(); });
}

bool ExprImpl::has(uint32_t literal) const {
  const uint32_t id = literal & kIdMask;
  auto holds = [id](const TermImpl& t) {
    const uint32_t d = t.degree();
    for (uint32_t i = 0; i < d; ++i) {
      // Both sides are masked, so x and its negation count as the same variable.
      if ((t.vars.at(i) & kIdMask) == id) return true;
    }
    return false;
  };
  // An absent first term is not examined, but further terms are checked whatever their
  // coefficient.
  if (has_first() && holds(first_term)) return true;
  return std::any_of(rest_terms.begin(), rest_terms.end(), holds);
}

uint64_t ExprImpl::term_count_degree(uint32_t degree) const {
  uint64_t n = 0;
  if (has_first() && first_term.degree() == degree) ++n;
  for (const TermImpl& t : rest_terms) n += t.degree() == degree ? 1 : 0;
  return n;
}

uint32_t ExprImpl::max_degree() const {
  // An empty expression gives 0, and terms without variables never raise the result.
  uint32_t d = has_first() ? first_term.degree() : 0;
  for (const TermImpl& t : rest_terms) d = std::max(d, t.degree());
  return d;
}

std::string ExprImpl::str() const {
  const bool has_constant = !constant.is_zero();
  if (!has_constant && term_count() == 0) return "0";
  std::string out;
  if (has_constant) out += constant.str();
  // No separator goes before the first item written unless a constant was printed ahead of it.
  bool first_item = !has_constant;
  auto write = [&](const TermImpl& t) {
    // A negative coefficient is preceded by a bare space and any other by " +".
    if (!first_item) out += t.coeff.sign() < 0 ? " " : " +";
    first_item = false;
    t.append_str(out);
  };
  if (has_first()) write(first_term);
  for (const TermImpl& t : rest_terms) write(t);
  return out;
}
