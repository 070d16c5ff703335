// Finding the source entries that name a destination expression at another
// index: the destination pointers go into an open-addressing table at most
// half full (Fibonacci hashing, linear probing, null as the empty mark),
// then each source entry is looked up once, so the test is linear in n.
#include "arrays/stable_buffer.hpp"

namespace vexo::array {

std::vector<uint64_t> named_elsewhere(const ExprImpl* const* src, ExprImpl* const* dst, uint64_t n) {
  unsigned bits = 1;
  while ((uint64_t{1} << bits) < 2 * n) ++bits;
  std::vector<const ExprImpl*> table(size_t{1} << bits, nullptr);
  const uint64_t mask = table.size() - 1;
  auto home = [&](const ExprImpl* e) {
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B97F4A7C15ull) >> (64 - bits);
  };
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t h = home(dst[i]);
    while (table[h] != nullptr && table[h] != dst[i]) h = (h + 1) & mask;
    table[h] = dst[i];
  }
  std::vector<uint64_t> at;
  for (uint64_t j = 0; j < n; ++j) {
    if (src[j] == dst[j]) continue;
    for (uint64_t h = home(src[j]); table[h] != nullptr; h = (h + 1) & mask) {
      if (table[h] == src[j]) {
        at.push_back(j);
        break;
      }
    }
  }
  return at;
}

}  // namespace vexo::array
