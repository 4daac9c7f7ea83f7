// A text the records may lack is printed as "(null)", the word C's printf
// gives an absent string.
#pragma once

#include <optional>
#include <string>

namespace quenza {

inline const char *text_or_null(const std::optional<std::string> &text) {
  return text ? text->c_str() : "(null)";
}

}  // namespace quenza
