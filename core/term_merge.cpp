// merge_terms: a parallel block_indirect_sort, then either one walk over the
// runs of identical literal lists, or (T >= 2 workers, >= 1000 records) T
// chunk walks on T threads whose boundary terms are stitched on the calling
// thread before the chunks are moved into the result at prefix offsets.
#include "core/term_merge.hpp"

#include <boost/sort/block_indirect_sort/block_indirect_sort.hpp>

#include "core/parallel.hpp"

namespace vexo {
namespace {

using Records = std::vector<SimplifiedTerm>;

bool same_literals(const TermImpl& a, const TermImpl& b) {
  if (a.vars.id0 != b.vars.id0 || a.vars.id1 != b.vars.id1) return false;
  const int32_t* pa = a.vars.more;
  const int32_t* pb = b.vars.more;
  // A missing block and a block holding only the end mark both mean none.
  const bool a_none = pa == nullptr || pa[0] == -1;
  const bool b_none = pb == nullptr || pb[0] == -1;
  if (a_none || b_none) return a_none == b_none;
  for (;; ++pa, ++pb) {
    if (*pa != *pb) return false;
    if (*pa == -1) return true;
  }
}

// Number of distinct non-empty literal lists in a sorted range: the most
// terms the range can yield, used to size term storage once.
size_t count_runs(const Records& recs, size_t begin, size_t end) {
  size_t runs = 0;
  for (size_t i = begin; i < end; ++i) {
    if (recs[i].ids.empty()) continue;
    if (i == begin || recs[i].ids != recs[i - 1].ids) ++runs;
  }
  return runs;
}

// Walks a sorted range: literal-free records go to `constant`, every run of
// identical lists becomes one term with the run's total when that is not 0.
// Summing whole runs gives the same terms as adding record by record and
// dropping a term whenever it reaches 0, since equal lists are adjacent.
template <class Emit>
void walk_runs(Records& recs, size_t begin, size_t end, energy_t& constant, Emit&& emit) {
  size_t i = begin;
  while (i < end && recs[i].ids.empty()) {
    if (!recs[i].coeff.is_zero()) constant += recs[i].coeff;
    ++i;
  }
  while (i < end) {
    SimplifiedTerm& head = recs[i];
    energy_t sum = std::move(head.coeff);
    size_t j = i + 1;
    for (; j < end && recs[j].ids == head.ids; ++j) {
      if (!recs[j].coeff.is_zero()) sum += recs[j].coeff;
    }
    if (!sum.is_zero()) emit(std::move(sum), head.ids);
    i = j;
  }
}

ExprImpl merge_serial(Records& recs, energy_t constant) {
  ExprImpl result;
  result.constant = std::move(constant);
  const size_t runs = count_runs(recs, 0, recs.size());
  if (runs > 1) result.rest_terms.reserve(runs - 1);
  // Terms are built in place; every emitted sum is non-zero, so the first
  // one fills first_term and the others go behind it.
  walk_runs(recs, 0, recs.size(), result.constant, [&result](energy_t&& sum, const SimplifiedTerm::Ids& ids) {
    if (result.has_first()) {
      result.rest_terms.emplace_back(std::move(sum), ids.data(), static_cast<uint32_t>(ids.size()));
    } else {
      result.push_term(TermImpl(std::move(sum), ids.data(), static_cast<uint32_t>(ids.size())));
    }
  });
  return result;
}

// One chunk's terms; [skip, terms.size()) is the live part, so dropping the
// front term while stitching costs nothing.
struct ChunkList {
  std::vector<TermImpl> terms;
  size_t skip = 0;
  energy_t constant;

  bool empty() const { return skip == terms.size(); }
  size_t size() const { return terms.size() - skip; }
  TermImpl& front() { return terms[skip]; }
};

ExprImpl merge_parallel(Records& recs, energy_t constant, uint32_t workers) {
  const uint64_t n = recs.size();
  const uint64_t chunk_count = workers;
  const uint64_t length = (n + chunk_count - 1) / chunk_count;
  std::vector<ChunkList> lists(chunk_count);

  // Every chunk is one unit of work for the T workers, so all chunks are
  // walked at once (a par_for over T items would start threads only for
  // T >= 1000); each writes only its own list and constant.
  detail::run_chunks(workers, chunk_count, [&](uint64_t first_chunk, uint64_t end_chunk) {
    for (uint64_t k = first_chunk; k < end_chunk; ++k) {
      const uint64_t begin = std::min(k * length, n);
      const uint64_t end = std::min(begin + length, n);
      ChunkList& list = lists[k];
      list.terms.reserve(count_runs(recs, begin, end));
      walk_runs(recs, begin, end, list.constant, [&list](energy_t&& sum, const SimplifiedTerm::Ids& ids) {
        list.terms.emplace_back(std::move(sum), ids.data(), static_cast<uint32_t>(ids.size()));
      });
    }
  });

  // A run that spans several chunks is carried forward boundary by boundary
  // (across empty chunks too) until it meets a different monomial.
  for (uint64_t l = 0; l + 1 < chunk_count; ++l) {
    ChunkList& left = lists[l];
    ChunkList& right = lists[l + 1];
    if (left.empty()) continue;
    if (right.empty()) {
      right.terms.push_back(std::move(left.terms.back()));
      left.terms.pop_back();
    } else if (same_literals(left.terms.back(), right.front())) {
      right.front().coeff += left.terms.back().coeff;
      left.terms.pop_back();
      if (right.front().coeff.is_zero()) ++right.skip;
    }
  }

  // The records are spent; release them before the result is allocated,
  // so that the records, the chunk lists and the result never coexist.
  Records().swap(recs);

  std::vector<uint64_t> offset(chunk_count + 1, 0);
  ExprImpl result;
  result.constant = std::move(constant);
  for (uint64_t k = 0; k < chunk_count; ++k) {
    offset[k + 1] = offset[k] + lists[k].size();
    result.constant += lists[k].constant;
  }
  const uint64_t total = offset[chunk_count];
  if (total == 0) return result;
  result.rest_terms.resize(total - 1);
  detail::run_chunks(workers, chunk_count, [&](uint64_t first_chunk, uint64_t end_chunk) {
    for (uint64_t k = first_chunk; k < end_chunk; ++k) {
      ChunkList& list = lists[k];
      for (size_t i = 0; i < list.size(); ++i) result.write_term(offset[k] + i, std::move(list.terms[list.skip + i]));
      std::vector<TermImpl>().swap(list.terms);
    }
  });
  return result;
}

}  // namespace

ExprImpl merge_terms(std::vector<SimplifiedTerm>& terms, energy_t constant) {
  if (terms.empty()) {
    ExprImpl result;
    result.constant = std::move(constant);
    return result;
  }
  const uint32_t workers = thread_count();
  boost::sort::block_indirect_sort(
      terms.begin(), terms.end(),
      [](const SimplifiedTerm& a, const SimplifiedTerm& b) { return simplified_term_less(a, b); }, workers);
  if (workers < 2 || terms.size() < kParallelMinItems) return merge_serial(terms, std::move(constant));
  return merge_parallel(terms, std::move(constant), workers);
}

}  // namespace vexo
