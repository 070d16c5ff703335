// Params, the key/value pairs of one search call: it lends the caller's
// array (ended by a null key) until a pair is added, then owns copies of
// every text (strdup, released with free) with the added pairs after the
// caller's, so a later pair overrides an earlier one of the same key.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vexo/key_value.hpp"

namespace vexo::kiln {

class Params {
 public:
  explicit Params(const KeyValue* external = nullptr) : external_(external) {}
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;
  ~Params() { release(); }

  // The pairs to read: the lent array while nothing was added, otherwise
  // the owned copies. Null when there are none; reading stops at a null key.
  const KeyValue* pairs() const { return own_.empty() ? external_ : own_.data(); }
  const KeyValue* external() const { return external_; }
  const std::vector<KeyValue>& own() const { return own_; }

  // A null key or value is taken as "".
  void add(const char* key, const char* value) {
    if (!own_.empty() && own_.back().key == nullptr) own_.pop_back();
    if (own_.empty() && external_ != nullptr) {
      for (const KeyValue* p = external_; p->key != nullptr; ++p) append(p->key, p->value);
      external_ = nullptr;
    }
    append(key, value);
    own_.push_back(KeyValue{nullptr, nullptr});
  }

 private:
  static char* copy(const char* text) {
    char* out = ::strdup(text != nullptr ? text : "");
    if (out == nullptr) throw std::bad_alloc();
    return out;
  }

  // Both copies are owned by own_ before anything else can throw.
  void append(const char* key, const char* value) {
    own_.reserve(own_.size() + 2);
    char* k = copy(key);
    char* v = ::strdup(value != nullptr ? value : "");
    if (v == nullptr) {
      std::free(k);
      throw std::bad_alloc();
    }
    own_.push_back(KeyValue{k, v});
  }

  void release() {
    for (const KeyValue& p : own_) {
      std::free(const_cast<char*>(p.key));
      std::free(const_cast<char*>(p.value));
    }
    own_.clear();
  }

  const KeyValue* external_;
  std::vector<KeyValue> own_;
};

}  // namespace vexo::kiln
