// Terms: construction from literal lists, products, exact coefficient
// division and the text form. Literals keep their order; nothing here
// sorts, merges or drops anything.
#include "core/term_impl.hpp"

#include <stdexcept>
#include <utility>

#include "core/var_set.hpp"

TermImpl::TermImpl(vexo::energy_t c, const uint32_t* ids, uint32_t n)
    : coeff(std::move(c)), vars(VarArray::from_ids(ids, n)) {}

TermImpl::TermImpl(TermImpl&& other) noexcept : coeff(std::move(other.coeff)), vars(std::move(other.vars)) {
  other.coeff = 0;
}

TermImpl& TermImpl::operator=(const TermImpl& other) {
  if (this == &other) return *this;
  VarArray v(other.vars);  // may throw: leave *this untouched
  coeff = other.coeff;
  vars = std::move(v);
  return *this;
}

TermImpl& TermImpl::operator=(TermImpl&& other) noexcept {
  if (this == &other) return *this;
  coeff = std::move(other.coeff);
  other.coeff = 0;
  vars = std::move(other.vars);
  return *this;
}

TermImpl::~TermImpl() = default;

TermImpl TermImpl::multiply(const TermImpl& a, const TermImpl& b) {
  TermImpl r(a.coeff * b.coeff, a.vars);
  r.vars.append(b.vars);
  return r;
}

TermImpl TermImpl::scale(const TermImpl& t, const vexo::energy_t& k) { return TermImpl(t.coeff * k, t.vars); }

void TermImpl::imul_term(const TermImpl& other) {
  // Product first and literals next, so a failed append changes nothing
  // and a self-product reads the old coefficient.
  vexo::energy_t c = coeff * other.coeff;
  vars.append(other.vars);
  coeff = std::move(c);
}

void TermImpl::div_coeff(const vexo::energy_t& k) {
  if (k.is_zero()) throw std::runtime_error("Division by zero");
  vexo::energy_t q = coeff / k;
  if (q * k != coeff) throw std::runtime_error("Indivisible division in Term");
  coeff = std::move(q);
}

void TermImpl::append_str(std::string& out) const {
  const uint32_t d = degree();
  if (d == 0) {
    out += coeff.str();
    return;
  }
  if (coeff == -1) {
    out += '-';
  } else if (coeff != 1) {
    out += coeff.str();
    out += '*';
  }
  VarSet& names = VarSet::instance();
  for (uint32_t i = 0; i < d; ++i) {
    // A name ending in "-" reads as its own separator. The text so far may
    // still be empty (coefficient 1 and an empty first name).
    if (i > 0 && (out.empty() || out.back() != '-')) out += '*';
    out += names.var_str(vars.at(i));
  }
}

std::string TermImpl::str() const {
  std::string out;
  append_str(out);
  return out;
}
