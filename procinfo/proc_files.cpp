// Bounded and whole reads of /proc files and the numbers that name their
// directories.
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

namespace {

// Room for the first read of a whole file: most environments fit at once.
constexpr std::size_t kFirstRoom = 65536;

// Reads `fd` until `max` bytes are in or the file ends. A read that fails
// (the process ended in between) ends the text there: a file that gives
// nothing counts as not read.
std::size_t read_up_to(int fd, char *buffer, std::size_t max) {
  std::size_t total = 0;
  while (total < max) {
    ssize_t count = read(fd, buffer + total, max - total);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    total += static_cast<std::size_t>(count);
  }
  return total;
}

// Closes the file however its reader leaves, running out of memory included.
struct OpenFile {
  explicit OpenFile(const char *path) : fd(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  int fd;
};

}  // namespace

std::size_t read_file(const char *path, char *buffer, std::size_t max) {
  OpenFile file(path);
  return file.fd < 0 ? 0 : read_up_to(file.fd, buffer, max);
}

std::vector<char> read_whole_file(const char *path) {
  OpenFile file(path);
  std::vector<char> data;
  if (file.fd < 0) return data;
  // Only a read that leaves room to spare has met the end of the file.
  std::size_t total = 0;
  for (std::size_t room = kFirstRoom; total == data.size(); room *= 2) {
    data.resize(room);
    total += read_up_to(file.fd, data.data() + total, room - total);
  }
  data.resize(total);
  return data;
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
