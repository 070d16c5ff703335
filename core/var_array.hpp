// The literals of one term. Up to two literals live inline in id0/id1; the
// third and later ones go to a malloc'd block ended by a -1 mark. The
// block's room is never stored: it is always room_for(n) = (n + 2) & ~1
// entries for n literals, so every operation can re-derive it and appends
// reallocate only on every second literal.
#pragma once

#include <cstddef>
#include <cstdint>

struct VarArray {
  int32_t id0 = -1;         // first literal, -1 when there is none
  int32_t id1 = -1;         // second literal, -1 when fewer than two
  int32_t* more = nullptr;  // further literals then -1; owned, malloc'd

  // Room of a block holding n literals: the smallest even count that holds
  // them and the end mark.
  static constexpr size_t room_for(size_t n) { return (n + 2) & ~size_t{1}; }

  VarArray() = default;
  // Takes the three fields as they stand; `more` (if any) becomes owned and
  // is not resized.
  VarArray(int32_t first, int32_t second, int32_t* block) : id0(first), id1(second), more(block) {}
  // Copies the literals and the end mark of `other` into a block of exactly
  // the derived room; never reads past the end mark.
  VarArray(const VarArray& other);
  VarArray(VarArray&& other) noexcept;
  VarArray& operator=(const VarArray& other);
  VarArray& operator=(VarArray&& other) noexcept;
  ~VarArray();

  // Slots as passed, plus a copy of a -1-ended list (if not null) in a new
  // block of the derived room; an empty list still gets a block of room 2.
  static VarArray from_list(int32_t first, int32_t second, const int32_t* list);
  // Slots as passed, taking over a caller's malloc'd block. The block is
  // reallocated to the derived room, so later appends stay inside it
  // whatever size the caller gave it.
  static VarArray adopt(int32_t first, int32_t second, int32_t* block);
  // The literal list ids[0..n) in order.
  static VarArray from_ids(const uint32_t* ids, uint32_t n);
  // Up to two literals, an empty one (-1) skipped: (-1, b) gives just b.
  static VarArray of_pair(uint32_t a, uint32_t b);

  uint32_t degree() const;
  // Literal i (below degree(); not checked here).
  uint32_t at(uint32_t i) const;
  // Appends every literal of `other` in order; `other` may be *this.
  void append(const VarArray& other);
  // Drops every literal and frees the block.
  void clear() noexcept;
};

// Number of literals of a list whose two inline slots are filled.
uint32_t vararray_size(const VarArray& v);
// Appends one literal at the end of the list: into the first empty inline
// slot, else into the block (grown to the derived room). The all-ones value
// is the empty mark, never a literal: callers refuse it where it comes in.
void vararray_push(VarArray& v, uint32_t literal);
