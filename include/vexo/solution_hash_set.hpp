// Set of solution-word vectors for the collection's duplicate test, hashed
// with 64-bit FNV-1a over whole words (not bytes), so a lookup costs one
// pass over the words.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vexo {

inline uint64_t fnv1a_words(const uint64_t* words, size_t count) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < count; ++i) {
    h ^= words[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

class SolutionHashSet {
 public:
  explicit SolutionHashSet(uint32_t words) : words_(words), set_(16, Hash{words}) {}

  bool contains(const std::vector<uint64_t>& bits) const { return set_.count(bits) != 0; }
  void insert(const std::vector<uint64_t>& bits) { set_.insert(bits); }
  void erase(const std::vector<uint64_t>& bits) { set_.erase(bits); }
  void clear() { set_.clear(); }
  size_t size() const { return set_.size(); }

 private:
  struct Hash {
    uint32_t words;
    size_t operator()(const std::vector<uint64_t>& v) const {
      return fnv1a_words(v.data(), v.size() < words ? v.size() : words);
    }
  };
  uint32_t words_;
  std::unordered_set<std::vector<uint64_t>, Hash> set_;
};

}  // namespace vexo
