// The owner line of a "status" file.
#include "status_uid.h"

#include <cstdlib>
#include <cstring>

namespace quenza::procinfo {

namespace {

constexpr char kUidKey[] = "Uid:";

// The "Name:" line comes first and holds whatever name the process chose, so
// the key counts only where a line starts; the kernel escapes a newline in a
// name, so a name cannot start a line of its own.
const char *find_uid_line(const char *text) {
  for (const char *line = text; line;) {
    if (std::strncmp(line, kUidKey, std::strlen(kUidKey)) == 0) return line;
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return nullptr;
}

}  // namespace

int64_t uid_from_status(const char *text) {
  const char *line = find_uid_line(text);
  if (!line) return -1;
  const char *number = line + std::strlen(kUidKey);
  char *end = nullptr;
  long uid = std::strtol(number, &end, 0);
  return end == number ? -1 : uid;
}

}  // namespace quenza::procinfo
