// Reading a file line by line and cutting lines into fields in place.
#include "line_fields.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "out_of_memory.h"
#include "quenza.h"

namespace quenza {

int32_t field_to_int(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  // The C locale's white space and digits, tested without the locale tables:
  // every number of a topology file passes through here.
  auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (is_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Accumulate in 64 bits and stop growing once past int32's range, so a long
  // run of digits neither overflows nor wraps to a small or negative count.
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < limit) value = value * 10 + (*p - '0');
  if (value > limit) value = limit;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace quenza

extern "C" {

// A line whose first byte is NUL has no last character as a C string, so
// nothing is removed and getline's count comes back unchanged, exactly as for
// a last line without a line end. The buffer then reads as the empty string.
ssize_t quenza_line_get(char **line, size_t *size, FILE *stream) {
  errno = 0;
  ssize_t n = getline(line, size, stream);
  // Running out of memory ends the process here as everywhere in the library,
  // rather than passing for the end of the file.
  if (n == -1 && errno == ENOMEM) quenza::exit_out_of_memory();
  if (n == -1) return -1;
  size_t length = std::strlen(*line);
  if (length == 0 || (*line)[length - 1] != '\n') return n;
  (*line)[length - 1] = '\0';
  return n - 1;
}

char *quenza_line_get_next_token(char **cursor, char separator) {
  char *field = *cursor;
  if (!field) return nullptr;
  char *end = std::strchr(field, separator);
  // strchr finds the terminating NUL when asked for it; NUL never separates.
  if (separator != '\0' && end) {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

char *quenza_line_get_next_field(char **cursor) { return quenza_line_get_next_token(cursor, ','); }

}  // extern "C"

// Every node, edge and link carries a list; sizing it once saves the
// reallocations of growing it number by number.
void quenza_partitions_parse(char *text, std::vector<int32_t> &list) {
  if (*text == '\0') return;
  std::size_t count = 1;
  for (const char *c = text; *c; ++c) count += *c == ':';
  char *cursor = text;
  quenza::exit_on_oom([&] {
    list.reserve(list.size() + count);
    while (char *piece = quenza_line_get_next_token(&cursor, ':'))
      list.push_back(quenza::field_to_int(piece));
  });
}
