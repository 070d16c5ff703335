// Variable registry: creation under the registry mutex, lock-free display
// texts (array records are scanned in creation order), and the automatic
// name counter, which is atomic so concurrent automatic names never repeat.
#include "core/var_set.hpp"

#include <cstdio>
#include <stdexcept>

thread_local std::string VarSet::buf_;

namespace {
std::atomic<uint32_t> g_auto_name_counter{0};
// The all-ones literal is the empty-slot mark, so the largest usable id is
// 2^31 - 2 and a registry holds at most 2^31 - 1 variables.
constexpr uint64_t kMaxVars = 0x7fffffffull;

// Number of elements of an array of this shape. A zero extent makes the
// array empty whatever the others are; otherwise a product past 64 bits
// would wrap to a small count, so it is refused before anything is made.
uint64_t element_count(const std::vector<uint64_t>& shape, const std::string& name) {
  for (uint64_t extent : shape) {
    if (extent == 0) return 0;
  }
  uint64_t count = 1;
  for (uint64_t extent : shape) {
    if (__builtin_mul_overflow(count, extent, &count))
      throw std::length_error("VarSet: the extents of array " + name.substr(1) + " multiply past 64 bits");
  }
  return count;
}
}  // namespace

VarSet& VarSet::instance() {
  static VarSet registry;
  return registry;
}

uint32_t VarSet::new_var(const char* name) {
  std::string entry = std::string("~") + name;
  std::lock_guard<std::mutex> lock(mutex);
  if (names.size() + 1 > kMaxVars) throw std::length_error("VarSet: too many variables");
  names.push_back(std::move(entry));
  return static_cast<uint32_t>(names.size() - 1);
}

uint32_t VarSet::new_var_array(const char* name, const uint64_t* shape, uint64_t ndim) {
  ArrayInfo info{0, 1, std::string("~") + name, std::vector<uint64_t>(shape, shape + ndim)};
  info.count = element_count(info.shape, info.name);
  std::lock_guard<std::mutex> lock(mutex);
  const uint64_t first = names.size();
  if (info.count > kMaxVars - first) throw std::length_error("VarSet: too many variables");
  info.first_id = first;
  names.resize(first + info.count);
  arrays.push_back(std::move(info));
  return static_cast<uint32_t>(first);
}

uint64_t VarSet::add_varint_array(std::string name, std::vector<uint64_t> shape, uint64_t count) {
  std::lock_guard<std::mutex> lock(mutex);
  const uint64_t index = varint_arrays.size();
  varint_arrays.push_back(VarIntArrayInfo{index, count, std::move(name), std::move(shape)});
  return index;
}

void VarSet::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  names.clear();
  arrays.clear();
  varint_arrays.clear();
}

void VarSet::append_index_suffix(std::string& out, uint64_t flat, const std::vector<uint64_t>& shape) {
  for (size_t d = 0; d < shape.size(); ++d) {
    uint64_t stride = 1;
    for (size_t k = d + 1; k < shape.size(); ++k) stride *= shape[k];
    char digits[32];
    std::snprintf(digits, sizeof digits, "[%lu]", static_cast<unsigned long>(flat / stride));
    out += digits;
    flat %= stride;
  }
}

const char* VarSet::var_str(uint32_t literal) {
  const uint64_t id = literal & kIdMask;
  const bool negated = (literal & kNegBit) != 0;
  if (id >= names.size()) return "?";
  for (const ArrayInfo& a : arrays) {
    if (a.first_id <= id && id < a.first_id + a.count) {
      buf_.assign(negated ? a.name : a.name.substr(1));
      append_index_suffix(buf_, id - a.first_id, a.shape);
      return buf_.c_str();
    }
  }
  const std::string& entry = names[id];
  if (entry.empty()) return "?";
  return negated ? entry.c_str() : entry.c_str() + 1;
}

namespace vexo {
std::string next_auto_var_name() {
  char text[16];
  std::snprintf(text, sizeof text, "{%u}", g_auto_name_counter.fetch_add(1));
  return text;
}
}  // namespace vexo
