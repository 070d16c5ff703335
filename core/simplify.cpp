// Simplification engines. Plain and spin rules map term i to record i in a
// par_for loop. Binary rules expand negated literals of short terms into
// several records, so terms are processed in chunks with one accumulator
// each; the records are then gathered at prefix offsets, reduced (sorted,
// x*x = x, x*~x = 0) per record, and reductions that leave a short term
// with a negation are expanded once more into per-chunk side lists. Pairs
// from the expansion table are emitted already reduced, so the reduction
// pass only runs when some term has three or more literals.
#include "core/simplify.hpp"

#include <algorithm>

#include "core/parallel.hpp"
#include "core/term_merge.hpp"
#include "core/var_set.hpp"

namespace vexo {
namespace {

using Records = std::vector<SimplifiedTerm>;

constexpr uint32_t kNeg = VarSet::kNegBit;
constexpr uint32_t kId = VarSet::kIdMask;

// Term i of e in index order, without building the pointer list.
class TermReader {
 public:
  explicit TermReader(const ExprImpl& e) : e_(e), first_(e.has_first() ? 1 : 0) {}
  uint64_t count() const { return e_.rest_terms.size() + first_; }
  const TermImpl& operator[](uint64_t i) const {
    return (first_ && i == 0) ? e_.first_term : e_.rest_terms[i - first_];
  }

 private:
  const ExprImpl& e_;
  uint64_t first_;
};

void copy_literals(const VarArray& v, SimplifiedTerm::Ids& out) {
  if (v.id0 == -1) return;
  out.push_back(static_cast<uint32_t>(v.id0));
  if (v.id1 == -1) return;
  out.push_back(static_cast<uint32_t>(v.id1));
  if (v.more == nullptr) return;
  for (const int32_t* p = v.more; *p != -1; ++p) out.push_back(static_cast<uint32_t>(*p));
}

bool key_less(uint32_t a, uint32_t b) { return literal_key(a) < literal_key(b); }

void sort_by_key(SimplifiedTerm::Ids& ids) {
  if (ids.size() == 2) {
    if (key_less(ids[1], ids[0])) std::swap(ids[0], ids[1]);
  } else if (ids.size() > 2) {
    std::sort(ids.begin(), ids.end(), key_less);
  }
}

// Second literal of a term of one literal.
constexpr uint32_t kNone = 0xffffffffu;

// A record of two plain variables in reduced form: ordered, and one
// literal when both are the same (x*x = x).
SimplifiedTerm plain_pair(uint32_t a, uint32_t b, energy_t c) {
  if (a == b) return SimplifiedTerm(a, std::move(c));
  if (b < a) std::swap(a, b);
  return SimplifiedTerm(a, b, std::move(c));
}

// The binary rules' table for a non-zero term of one literal (y == kNone)
// or two literals: negated literals become 1 - x, giving records over plain
// variables plus a part for the constant.
template <class Emit>
void expand_short_binary(uint32_t x, uint32_t y, const energy_t& c, energy_t& constant, Emit&& emit) {
  const uint32_t a = x & kId;
  if (y == kNone) {
    if (x & kNeg) {
      emit(SimplifiedTerm(a, -c));
      constant += c;
    } else {
      emit(SimplifiedTerm(a, c));
    }
    return;
  }
  const uint32_t b = y & kId;
  switch (((x & kNeg) ? 2 : 0) | ((y & kNeg) ? 1 : 0)) {
    case 0:  // a*b
      emit(plain_pair(a, b, c));
      break;
    case 2:  // ~a*b = b - a*b
      emit(SimplifiedTerm(b, c));
      emit(plain_pair(a, b, -c));
      break;
    case 1:  // a*~b = a - a*b
      emit(SimplifiedTerm(a, c));
      emit(plain_pair(a, b, -c));
      break;
    default:  // ~a*~b = 1 - a - b + a*b
      emit(SimplifiedTerm(a, -c));
      emit(SimplifiedTerm(b, -c));
      emit(plain_pair(a, b, c));
      constant += c;
      break;
  }
}

// Records of the terms of one chunk and the constants their expansion made.
struct SimplifyAccum {
  Records terms;
  energy_t constant;
};

// Returns whether the chunk produced a record of three or more literals,
// the only kind the reduction pass still has to look at.
bool expand_binary_chunk(const TermReader& in, uint64_t begin, uint64_t end, SimplifyAccum& acc) {
  bool long_records = false;
  acc.terms.reserve(2 * (end - begin));
  auto emit = [&acc](SimplifiedTerm&& r) { acc.terms.push_back(std::move(r)); };
  for (uint64_t i = begin; i < end; ++i) {
    const TermImpl& t = in[i];
    if (t.coeff.is_zero()) continue;
    const VarArray& v = t.vars;
    if (v.id0 == -1) {
      acc.terms.emplace_back().coeff = t.coeff;
    } else if (v.more == nullptr || v.more[0] == -1 || v.id1 == -1) {
      const uint32_t y = v.id1 == -1 ? kNone : static_cast<uint32_t>(v.id1);
      expand_short_binary(static_cast<uint32_t>(v.id0), y, t.coeff, acc.constant, emit);
    } else {
      SimplifiedTerm& r = acc.terms.emplace_back();
      r.coeff = t.coeff;
      copy_literals(v, r.ids);
      long_records = true;
    }
  }
  return long_records;
}

// x*x = x and x*~x = 0 on a record of three or more literals (shorter
// ones come out of the table reduced): sort by key, keep one literal of
// each run, zero the coefficient when x meets ~x.
void reduce_binary(SimplifiedTerm& r) {
  SimplifiedTerm::Ids& ids = r.ids;
  if (ids.size() < 3) return;
  sort_by_key(ids);
  size_t kept = 0;
  for (size_t p = 0; p < ids.size(); ++p) {
    if (kept > 0 && ids[kept - 1] == ids[p]) continue;
    if (kept > 0 && (ids[kept - 1] ^ kNeg) == ids[p]) {
      r.coeff = 0;
      return;
    }
    ids[kept++] = ids[p];
  }
  ids.truncate(kept);
}

// After reduction a record of one or two literals may still hold a
// negation (from terms such as ~x*y*y); it is replaced by its expansion.
// Records from the table hold no negation, so this finds only those.
bool needs_expansion(const SimplifiedTerm& r) {
  const size_t n = r.ids.size();
  if (n == 0 || n > 2 || r.coeff.is_zero()) return false;
  return ((r.ids[0] | r.ids[n - 1]) & kNeg) != 0;
}

void expand_reduced(SimplifiedTerm& r, Records& side, energy_t& constant) {
  const uint32_t y = r.ids.size() == 2 ? r.ids[1] : kNone;
  expand_short_binary(r.ids[0], y, r.coeff, constant, [&side](SimplifiedTerm&& s) { side.push_back(std::move(s)); });
  r.coeff = 0;  // the merge drops it
}

bool go_parallel(uint32_t workers, uint64_t n) { return workers >= 2 && n >= kParallelMinItems; }

}  // namespace

ExprImpl expr_simplify(const ExprImpl& e) {
  const TermReader in(e);
  Records recs(in.count());
  par_for(recs.size(), [&](uint64_t i) {
    const TermImpl& t = in[i];
    if (t.coeff.is_zero()) return;
    recs[i].coeff = t.coeff;
    copy_literals(t.vars, recs[i].ids);
    sort_by_key(recs[i].ids);
  });
  return merge_terms(recs, e.constant);
}

ExprImpl expr_simplify_as_spin(const ExprImpl& e) {
  const TermReader in(e);
  Records recs(in.count());
  par_for(recs.size(), [&](uint64_t i) {
    const TermImpl& t = in[i];
    if (t.coeff.is_zero()) return;
    SimplifiedTerm& r = recs[i];
    copy_literals(t.vars, r.ids);
    bool odd = false;
    for (uint32_t& lit : r.ids) {
      odd ^= (lit & kNeg) != 0;
      lit &= kId;
    }
    r.coeff = odd ? energy_t(-t.coeff) : t.coeff;
    std::sort(r.ids.begin(), r.ids.end());
    // Equal neighbours cancel in pairs from the left: s*s = 1.
    size_t kept = 0;
    for (size_t p = 0; p < r.ids.size();) {
      if (p + 1 < r.ids.size() && r.ids[p] == r.ids[p + 1]) {
        p += 2;
      } else {
        r.ids[kept++] = r.ids[p++];
      }
    }
    r.ids.truncate(kept);
  });
  return merge_terms(recs, e.constant);
}

ExprImpl expr_simplify_as_binary(const ExprImpl& e) {
  const TermReader in(e);
  const uint64_t n = in.count();
  const uint32_t workers = thread_count();

  // Expansion, one accumulator per chunk, then gathering in chunk order.
  Records recs;
  energy_t extra;
  bool long_records = false;
  if (!go_parallel(workers, n)) {
    SimplifyAccum acc;
    long_records = expand_binary_chunk(in, 0, n, acc);
    recs = std::move(acc.terms);
    extra = std::move(acc.constant);
  } else {
    const ChunkPlan plan = plan_chunks(workers, n);
    std::vector<SimplifyAccum> accs(plan.chunks);
    std::vector<uint8_t> chunk_long(plan.chunks, 0);
    detail::run_chunks(workers, n, [&](uint64_t begin, uint64_t end) {
      const uint64_t k = begin / plan.length;
      chunk_long[k] = expand_binary_chunk(in, begin, end, accs[k]);
    });
    std::vector<uint64_t> offset(plan.chunks + 1, 0);
    for (uint64_t k = 0; k < plan.chunks; ++k) {
      offset[k + 1] = offset[k] + accs[k].terms.size();
      extra += accs[k].constant;
      long_records |= chunk_long[k] != 0;
    }
    recs.resize(offset[plan.chunks]);
    // One accumulator per unit of work, so the K moves run on all workers
    // (a par_for over K < 1000 items would stay on this thread).
    detail::run_chunks(workers, plan.chunks, [&](uint64_t first, uint64_t last) {
      for (uint64_t k = first; k < last; ++k) {
        std::move(accs[k].terms.begin(), accs[k].terms.end(), recs.begin() + offset[k]);
        Records().swap(accs[k].terms);
      }
    });
  }
  if (!long_records) return merge_terms(recs, e.constant + extra);

  // Reduction, with per-chunk side lists for the records it re-expands.
  const uint64_t m = recs.size();
  if (!go_parallel(workers, m)) {
    Records side;
    for (SimplifiedTerm& r : recs) {
      reduce_binary(r);
      if (needs_expansion(r)) expand_reduced(r, side, extra);
    }
    std::move(side.begin(), side.end(), std::back_inserter(recs));
  } else {
    const ChunkPlan plan = plan_chunks(workers, m);
    std::vector<SimplifyAccum> sides(plan.chunks);
    detail::run_chunks(workers, m, [&](uint64_t begin, uint64_t end) {
      SimplifyAccum& side = sides[begin / plan.length];
      for (uint64_t i = begin; i < end; ++i) {
        reduce_binary(recs[i]);
        if (needs_expansion(recs[i])) expand_reduced(recs[i], side.terms, side.constant);
      }
    });
    for (SimplifyAccum& side : sides) {
      extra += side.constant;
      std::move(side.terms.begin(), side.terms.end(), std::back_inserter(recs));
    }
  }
  return merge_terms(recs, e.constant + extra);
}

}  // namespace vexo
