// Parameter arrays handed to a plug-in: the caller's pairs up to the null
// key in order, the default pair only when no key matches it exactly, and
// the terminator.
#include "binding/plugin_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vexo::KeyValue;

// Walks the array to its null key, formatting each pair as "key=value". It then checks that the
// terminator's value is null too and that size() counts the pairs without the terminator.
std::vector<std::string> texts(const vexo::PluginParams& p) {
  std::vector<std::string> out;
  const KeyValue* kv = p.data();
  for (; kv->key != nullptr; ++kv) out.push_back(std::string(kv->key) + "=" + kv->value);
  EXPECT_EQ(kv->value, nullptr) << "the terminator is (null, null)";
  EXPECT_EQ(static_cast<size_t>(kv - p.data()), p.size());
  return out;
}

// Caller pairs are copied up to the first null key, so anything after it is ignored, keeping order
// and duplicates. The default pair is appended only when no caller key equals its key exactly. A
// null caller array behaves as an empty one.
TEST(PluginParamsTest, CallerPairsAndDefault) {
  const KeyValue empty[] = {{nullptr, "ignored"}, {"after", "terminator"}};
  const KeyValue given[] = {{"time_limit", "abc"}, {nullptr, nullptr}};
  const KeyValue spaced[] = {{"time_limit ", "1"}, {nullptr, nullptr}};
  const KeyValue mixed[] = {{"TIME_LIMIT", "1"}, {"a", "b"}, {"a", "c"}, {nullptr, nullptr}};
  struct Case {
    const char* name;
    const KeyValue* caller;
    std::vector<std::string> with_default;
    std::vector<std::string> without_default;
  } cases[] = {
      {"null array", nullptr, {"time_limit=10.0"}, {}},
      {"first key null", empty, {"time_limit=10.0"}, {}},
      {"caller's value kept", given, {"time_limit=abc"}, {"time_limit=abc"}},
      {"trailing space does not count", spaced, {"time_limit =1", "time_limit=10.0"}, {"time_limit =1"}},
      {"case matters, order kept",
       mixed,
       {"TIME_LIMIT=1", "a=b", "a=c", "time_limit=10.0"},
       {"TIME_LIMIT=1", "a=b", "a=c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(vexo::PluginParams(c.caller, "time_limit", "10.0")), c.with_default);
    // The one-argument constructor adds no default, leaving only the caller's pairs.
    EXPECT_EQ(texts(vexo::PluginParams(c.caller)), c.without_default);
  }
}

// data() holds the caller's own pointers rather than copies of the texts, so the caller's strings
// must outlive the PluginParams.
TEST(PluginParamsTest, TextsStayTheCallers) {
  const KeyValue given[] = {{"k", "v"}, {nullptr, nullptr}};
  const vexo::PluginParams p(given);
  EXPECT_EQ(p.data()[0].key, given[0].key);
  EXPECT_EQ(p.data()[0].value, given[0].value);
}

}  // namespace
