// Short names from "comm" and "stat".
#include "short_name.h"

#include <cstring>

#include "proc_files.h"

namespace quenza::procinfo {

void short_name_from_comm(const char *text, std::size_t count, char (&name)[kShortNameSize]) {
  if (count > kShortNameSize - 1) count = kShortNameSize - 1;
  std::memcpy(name, text, count);
  // A process that named itself "" has a comm of a lone newline: that is no
  // name, and must not replace the command line.
  if (count > 0 && name[count - 1] == '\n') --count;
  name[count] = '\0';
}

void short_name_from_stat(const char *text, char (&name)[kShortNameSize]) {
  name[0] = '\0';
  const char *open = std::strchr(text, '(');
  if (!open) return;
  const char *start = open + 1;
  const char *close = std::strchr(start, ')');
  std::size_t length = close ? static_cast<std::size_t>(close - start) : std::strlen(start);
  // The kernel's names fit; a stat line that says otherwise is cut rather
  // than allowed to overrun the name.
  if (length > kShortNameSize - 1) length = kShortNameSize - 1;
  std::memcpy(name, start, length);
  name[length] = '\0';
}

void read_short_name(int64_t pid, char (&name)[kShortNameSize]) {
  char path[kPathSize];
  char text[32];
  proc_path(path, pid, "comm");
  std::size_t count = read_file(path, text, kShortNameSize - 1);
  if (count > 0) {
    short_name_from_comm(text, count, name);
    return;
  }
  proc_path(path, pid, "stat");
  count = read_file(path, text, sizeof text - 1);
  text[count] = '\0';
  short_name_from_stat(text, name);
}

}  // namespace quenza::procinfo
