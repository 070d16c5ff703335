// Substitution of expressions for literals: per-term images by repeated
// ExprImpl::mul, gathered per chunk and stitched in chunk order.
#include "core/substitution.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/parallel.hpp"

namespace vexo {

namespace {

constexpr uint64_t kNoFirst = std::numeric_limits<uint64_t>::max();

// The images of one run of consecutive terms. `terms` holds every term the
// images contribute, in the order the serial sum would add them; `first` is
// the position of the first one that the serial sum pushes (an image's
// present first term), since only such a term can take the result's empty
// first slot.
struct ImageRun {
  energy_t constant;
  std::vector<TermImpl> terms;
  uint64_t first = kNoFirst;

  void add(ExprImpl&& image) {
    constant += image.constant;
    if (image.has_first()) {
      if (first == kNoFirst) first = terms.size();
      terms.push_back(std::move(image.first_term));
    }
    for (TermImpl& t : image.rest_terms) terms.push_back(std::move(t));
  }
};

// The serial sum, replayed from runs listed in term order: the first pushed
// term of the earliest run that has one fills the first slot, every other
// term is appended in order.
ExprImpl stitch(const energy_t& constant, std::vector<ImageRun>& runs) {
  ExprImpl result;
  result.constant = constant;
  uint64_t total = 0;
  ImageRun* slot_run = nullptr;
  for (ImageRun& run : runs) {
    result.constant += run.constant;
    total += run.terms.size();
    if (slot_run == nullptr && run.first != kNoFirst) slot_run = &run;
  }
  if (slot_run != nullptr) {
    result.first_term = std::move(slot_run->terms[slot_run->first]);
    --total;
  }
  result.rest_terms.reserve(total);
  for (ImageRun& run : runs) {
    for (uint64_t j = 0; j < run.terms.size(); ++j) {
      if (&run == slot_run && j == run.first) continue;
      result.rest_terms.push_back(std::move(run.terms[j]));
    }
    run.terms = std::vector<TermImpl>();
  }
  return result;
}

}  // namespace

Substitution::Substitution(const uint32_t* keys, const ExprImpl* const* values, uint64_t count) {
  if (count == 0) return;
  map_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) map_.insert_or_assign(keys[i], values[i]);
}

ExprImpl Substitution::image(const TermImpl& t) const {
  ExprImpl product;
  product.constant = t.coeff;
  const uint32_t degree = t.degree();
  for (uint32_t i = 0; i < degree; ++i) {
    const uint32_t literal = t.vars.at(i);
    const auto it = map_.find(literal);
    if (it != map_.end()) {
      product = product.mul(*it->second);
    } else {
      product = product.mul(ExprImpl(literal));
    }
  }
  return product;
}

ExprImpl Substitution::apply(const ExprImpl& e) const {
  const uint64_t n = e.term_count();
  const uint32_t workers = thread_count();
  if (workers <= 1 || n < kParallelMinItems) {
    std::vector<ImageRun> runs(1);
    for (uint64_t i = 0; i < n; ++i) runs[0].add(image(e.term_at(i)));
    return stitch(e.constant, runs);
  }
  // One run per chunk of the par_for plan: a chunk's index is its start
  // divided by the chunk length, so every run is written by one worker.
  const ChunkPlan plan = plan_chunks(workers, n);
  std::vector<ImageRun> runs(plan.chunks);
  detail::run_chunks(workers, n, [&](uint64_t begin, uint64_t end) {
    ImageRun& run = runs[begin / plan.length];
    run.terms.reserve(end - begin);
    for (uint64_t i = begin; i < end; ++i) run.add(image(e.term_at(i)));
  });
  return stitch(e.constant, runs);
}

}  // namespace vexo
