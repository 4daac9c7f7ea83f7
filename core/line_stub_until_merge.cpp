// TEMPORARY: stands in for the line helpers until they land; removed then.
#include <cstring>

#include "quenza.h"

extern "C" ssize_t quenza_line_get(char **line, size_t *size, FILE *stream) {
  ssize_t n = getline(line, size, stream);
  if (n == -1) return -1;
  size_t len = std::strlen(*line);
  if (len > 0 && (*line)[len - 1] == '\n') {
    (*line)[len - 1] = '\0';
    return n - 1;
  }
  return n;
}

extern "C" char *quenza_line_get_next_token(char **cursor, char separator) {
  if (!*cursor) return nullptr;
  char *field = *cursor;
  char *sep = std::strchr(field, separator);
  if (sep) {
    *sep = '\0';
    *cursor = sep + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

// TEMPORARY: the test support links the topology reader, not there yet.
extern "C" quenza_topology_t *quenza_topology_construct(char *) { return nullptr; }
