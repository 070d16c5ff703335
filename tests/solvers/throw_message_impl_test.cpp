// vexo::throw_message_impl: pieces of each kind joined with nothing between.
#include "vexo/throw_message_impl.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ThrowMessageImplTest, JoinsPieces) {
  // A const char* variable as the middle piece is joined as it stands, giving "...parameter
  // 'verbose'".
  const char* key = "verbose";
  // An empty piece adds nothing, so "a", "", "b" give "ab".
  const char* empty = "";
  // A std::string piece is taken like a literal one.
  const std::string text = "KilnSolver: bad value";
  struct Case {
    std::string got, expected;
  } cases[] = {
      {vexo::throw_message_impl("EasyMinHeap: Insert variable already in heap"),
       "EasyMinHeap: Insert variable already in heap"},
      {vexo::throw_message_impl("ExhaustiveSolver: unknown parameter '", key, "'"),
       "ExhaustiveSolver: unknown parameter 'verbose'"},
      {vexo::throw_message_impl("a", empty, "b"), "ab"},
      {vexo::throw_message_impl(text), "KilnSolver: bad value"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  const char* null_piece = nullptr;
  // A null piece is refused with std::logic_error instead of being read.
  EXPECT_THROW(vexo::throw_message_impl("x", null_piece), std::logic_error);
}

}  // namespace
