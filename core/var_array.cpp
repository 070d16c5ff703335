// Literal lists of terms: inline slots, the -1-ended further-literal block
// and its derived room. Every (re)allocation sizes the block by room_for,
// and a failed realloc leaves the old block in place before throwing.
#include "core/var_array.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr int32_t kEnd = -1;

size_t block_count(const int32_t* block) {
  size_t n = 0;
  while (block[n] != kEnd) ++n;
  return n;
}

int32_t* alloc_block(size_t entries) {
  auto* p = static_cast<int32_t*>(std::malloc(entries * sizeof(int32_t)));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Grows or shrinks `block` to `entries`; on failure the old block stays
// valid and owned by the caller.
int32_t* resize_block(int32_t* block, size_t entries) {
  auto* p = static_cast<int32_t*>(std::realloc(block, entries * sizeof(int32_t)));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// A fresh block of the derived room holding the n literals of `src` and
// the end mark; only n + 1 entries of `src` are read.
int32_t* copy_block(const int32_t* src) {
  const size_t n = block_count(src);
  int32_t* p = alloc_block(VarArray::room_for(n));
  std::memcpy(p, src, (n + 1) * sizeof(int32_t));
  return p;
}

}  // namespace

VarArray::VarArray(const VarArray& other)
    : id0(other.id0), id1(other.id1), more(other.more ? copy_block(other.more) : nullptr) {}

VarArray::VarArray(VarArray&& other) noexcept
    : id0(std::exchange(other.id0, -1)), id1(std::exchange(other.id1, -1)), more(std::exchange(other.more, nullptr)) {}

VarArray& VarArray::operator=(const VarArray& other) {
  if (this == &other) return *this;
  int32_t* block = other.more ? copy_block(other.more) : nullptr;
  std::free(more);
  id0 = other.id0;
  id1 = other.id1;
  more = block;
  return *this;
}

VarArray& VarArray::operator=(VarArray&& other) noexcept {
  if (this == &other) return *this;
  std::free(more);
  id0 = std::exchange(other.id0, -1);
  id1 = std::exchange(other.id1, -1);
  more = std::exchange(other.more, nullptr);
  return *this;
}

VarArray::~VarArray() { std::free(more); }

void VarArray::clear() noexcept {
  std::free(more);
  id0 = id1 = -1;
  more = nullptr;
}

VarArray VarArray::from_list(int32_t first, int32_t second, const int32_t* list) {
  return VarArray(first, second, list ? copy_block(list) : nullptr);
}

VarArray VarArray::adopt(int32_t first, int32_t second, int32_t* block) {
  if (block == nullptr) return VarArray(first, second, nullptr);
  // The caller may have sized the block for its literals and the mark
  // only; an append into an undersized block would write past its end.
  int32_t* sized;
  try {
    sized = resize_block(block, room_for(block_count(block)));
  } catch (...) {
    std::free(block);  // ownership passed to us with the call
    throw;
  }
  return VarArray(first, second, sized);
}

VarArray VarArray::from_ids(const uint32_t* ids, uint32_t n) {
  VarArray v;
  if (n >= 3) {
    v.more = alloc_block(room_for(n - 2));
    std::memcpy(v.more, ids + 2, (n - 2) * sizeof(int32_t));
    v.more[n - 2] = kEnd;
  }
  if (n >= 1) v.id0 = static_cast<int32_t>(ids[0]);
  if (n >= 2) v.id1 = static_cast<int32_t>(ids[1]);
  return v;
}

VarArray VarArray::of_pair(uint32_t a, uint32_t b) {
  VarArray v;
  if (static_cast<int32_t>(a) != kEnd) vararray_push(v, a);
  if (static_cast<int32_t>(b) != kEnd) vararray_push(v, b);
  return v;
}

uint32_t vararray_size(const VarArray& v) { return 2 + static_cast<uint32_t>(v.more ? block_count(v.more) : 0); }

uint32_t VarArray::degree() const {
  if (id0 == kEnd) return 0;
  if (id1 == kEnd) return 1;
  return vararray_size(*this);
}

uint32_t VarArray::at(uint32_t i) const {
  if (i == 0) return static_cast<uint32_t>(id0);
  if (i == 1) return static_cast<uint32_t>(id1);
  return static_cast<uint32_t>(more[i - 2]);
}

void vararray_push(VarArray& v, uint32_t literal) {
  const auto lit = static_cast<int32_t>(literal);
  if (v.id0 == kEnd) {
    v.id0 = lit;
    return;
  }
  if (v.id1 == kEnd) {
    v.id1 = lit;
    return;
  }
  const uint32_t s = vararray_size(v);
  const uint32_t present = v.more ? (s & ~1u) : 0;
  const uint32_t needed = (s + 1) & ~1u;
  if (needed > present) v.more = resize_block(v.more, needed);
  v.more[s - 2] = lit;
  v.more[s - 1] = kEnd;
}

void VarArray::append(const VarArray& other) {
  if (&other == this) {
    const VarArray snapshot(other);
    append(snapshot);
    return;
  }
  const uint32_t a = degree();
  const uint32_t b = other.degree();
  if (b == 0) return;
  const uint32_t d = a + b;
  if (d >= 3) more = resize_block(more, d & ~1u);
  for (uint32_t i = 0; i < b; ++i) {
    const auto lit = static_cast<int32_t>(other.at(i));
    const uint32_t pos = a + i;
    if (pos == 0) {
      id0 = lit;
    } else if (pos == 1) {
      id1 = lit;
    } else {
      more[pos - 2] = lit;
    }
  }
  if (d >= 3) more[d - 2] = kEnd;
}
