// The process-wide variable registry. Ids are handed out in creation order;
// a single variable's entry is stored as "~" + name so that the plain and
// negated display texts are both views of one string, while the elements of
// a named array share one record and get their "[i][j]" names on demand.
//
// Initialised on first use (function-local static); `mutex` guards creation
// and reset, readers take no lock and must not race with writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class VarSet {
 public:
  // Bit 31 of a literal marks negation; all ones marks an empty slot.
  static constexpr uint32_t kNegBit = 0x80000000u;
  static constexpr uint32_t kIdMask = 0x7fffffffu;

  struct ArrayInfo {
    uint64_t first_id;
    uint64_t count;
    std::string name;  // "~" + the array's name
    std::vector<uint64_t> shape;
  };

  struct VarIntArrayInfo {
    uint64_t index;  // own position in varint_arrays
    uint64_t count;
    std::string name;  // as the caller passed it, without "~"
    std::vector<uint64_t> shape;
  };

  static VarSet& instance();

  uint32_t new_var(const char* name);
  uint32_t new_var_array(const char* name, const uint64_t* shape, uint64_t ndim);
  // Appends an integer-variable array record under the lock and returns
  // its own index (its position in varint_arrays).
  uint64_t add_varint_array(std::string name, std::vector<uint64_t> shape, uint64_t count);
  void reset();
  uint64_t count() const { return names.size(); }
  // Display text of a literal; see vexo_var_str for the lifetime rules.
  const char* var_str(uint32_t literal);

  // Appends the "[i][j]..." suffix of flat position `flat` in `shape`.
  static void append_index_suffix(std::string& out, uint64_t flat, const std::vector<uint64_t>& shape);

  std::vector<std::string> names;
  std::vector<ArrayInfo> arrays;
  std::vector<VarIntArrayInfo> varint_arrays;
  std::mutex mutex;

  // Per-thread text of array elements, shared with vexo_varint_name.
  static thread_local std::string buf_;
};

namespace vexo {
// "{k}" from a process-wide counter that no reset touches.
std::string next_auto_var_name();
}  // namespace vexo
