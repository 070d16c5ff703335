// Range and equality penalties. The slack counter is one process-wide
// atomic, zero at load time and never reset (a registry reset keeps it), so
// slack names stay distinct for the life of the process; it is taken only
// once a slack is certain to be registered.
#include "arrays/constraint.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/elementwise.hpp"
#include "core/var_set.hpp"

namespace vexo::array {

namespace {
std::atomic<uint32_t> slack_name_counter{0};

// lo + sum c_i y_i over fresh variables {sN} (one plain variable, or an
// array {sN}[i] for more), taking every integer value of [lo, lo + m].
ExprImpl new_slack(const energy_t& lo, const energy_t& m) {
  const std::vector<energy_t> coeffs = VarIntImpl::coefficients(0, m);
  const uint64_t k = coeffs.size();
  const std::string name = "{s" + std::to_string(slack_name_counter.fetch_add(1)) + "}";
  VarSet& registry = VarSet::instance();
  const uint32_t first = k == 1 ? registry.new_var(name.c_str()) : registry.new_var_array(name.c_str(), &k, 1);
  ExprImpl s;
  s.constant = lo;
  for (uint64_t i = 0; i < k; ++i) {
    const uint32_t id = first + static_cast<uint32_t>(i);
    s.push_term(TermImpl(coeffs[i], &id, 1));
  }
  return s;
}

ExprImpl shifted(const ExprImpl& f, const energy_t& by) {
  ExprImpl a(f);
  a.constant -= by;
  return a;
}

void require_range(const energy_t& lo, const energy_t& hi) {
  if (hi < lo) throw std::invalid_argument("between: hi < lo");
}
}  // namespace

ExprImpl between_penalty(const ExprImpl& f, const energy_t& lo, const energy_t& hi) {
  require_range(lo, hi);
  const energy_t d = hi - lo;
  if (d == 0) return shifted(f, lo).sqr();
  if (d == 1) return shifted(f, lo).mul(shifted(f, hi));
  ExprImpl a(f);
  a.isub_expr(new_slack(lo, d - 1));
  const ExprImpl b = shifted(a, 1);
  return a.mul(b);
}

void between_each(const void* src, int code, const energy_t& lo, const energy_t& hi, ExprImpl** out, uint64_t n) {
  require_range(lo, hi);
  // Element i of the buffer as an expression, the buffer read as it stood
  // before the call (out may overlap it).
  auto penalties = [&](auto element) {
    for (uint64_t i = 0; i < n; ++i) out[i] = new ExprImpl(between_penalty(element(i), lo, hi));
  };
  auto of = [&](auto source) {
    const auto s = stable(source, n, written_slots(out, n));
    penalties([&](uint64_t i) { return as_expr(s[i]); });
  };
  switch (code) {
    case 0:
      of(each(static_cast<ExprImpl* const*>(src)));
      break;
    case 1:
      of(each(static_cast<const uint32_t*>(src)));
      break;
    case 2:
      of(each(static_cast<TermImpl* const*>(src)));
      break;
    default:
      penalties([](uint64_t) { return ExprImpl(); });
      break;
  }
}

std::unique_ptr<ArrayImpl> eq_int(const ArrayImpl& a, const energy_t& k) {
  auto out = ArrayImpl::make(ArrayKind::ExprExpr, a.shape);
  const uint64_t n = out->total();
  for (uint64_t i = 0; i < n; ++i) {
    // One copy of the element serves both: shifted by k for the square,
    // then shifted back (exact) and kept as the body.
    auto body = std::make_unique<ExprImpl>(a.elem_as_expr(i));
    body->constant -= k;
    out->exprs[i] = new ExprImpl(body->sqr());
    body->constant += k;
    out->bodies[i] = body.release();
  }
  return out;
}

}  // namespace vexo::array
