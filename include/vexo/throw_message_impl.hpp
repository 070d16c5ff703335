// vexo::throw_message_impl joins the pieces of a plug-in error message into
// one string; the caller wraps the text in the exception it throws.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo {

namespace detail {

inline void append_message_piece(std::string& out, const char* piece) {
  // Appending a null pointer is undefined in the standard library; refuse it.
  if (piece == nullptr) throw std::logic_error("throw_message_impl: null C string piece");
  out += piece;
}
inline void append_message_piece(std::string& out, const std::string& piece) { out += piece; }
inline void append_message_piece(std::string& out, std::string_view piece) { out += piece; }

}  // namespace detail

template <class... Pieces>
std::string throw_message_impl(const Pieces&... pieces) {
  std::string out;
  (detail::append_message_piece(out, pieces), ...);
  return out;
}

}  // namespace vexo
