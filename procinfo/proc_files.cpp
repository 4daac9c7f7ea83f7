// Bounded reads of /proc files and the numbers that name their directories.
#include "proc_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace quenza::procinfo {

void proc_path(char (&path)[kPathSize], int64_t pid, const char *file) {
  std::snprintf(path, sizeof path, "/proc/%" PRId64 "/%s", pid, file);
}

std::size_t read_file(const char *path, char *buffer, std::size_t max) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // A read that fails (the process ended in between) ends the text there: a
  // file that gives nothing counts as not read.
  std::size_t total = 0;
  while (total < max) {
    ssize_t count = read(fd, buffer + total, max - total);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    total += static_cast<std::size_t>(count);
  }
  close(fd);
  return total;
}

bool parse_decimal_name(const char *name, int64_t &number) {
  if (*name == '\0') return false;
  int64_t value = 0;
  for (const char *c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    if (value > (INT64_MAX - (*c - '0')) / 10) return false;
    value = value * 10 + (*c - '0');
  }
  number = value;
  return true;
}

int hwloc_pid_from_number(hwloc_pid_t *pid, unsigned number, int, int) {
  *pid = static_cast<hwloc_pid_t>(number);
  return 0;
}

}  // namespace quenza::procinfo
