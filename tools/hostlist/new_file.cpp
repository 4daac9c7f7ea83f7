#include "new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quenza::hostlist {

namespace {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

int write_new_file(const std::string &path, std::string_view bytes) {
  // O_EXCL fails on any existing name and does not follow a final symbolic
  // link, so the check and the creation are one step.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  // A cut-short document would pass for the host's hardware later on.
  if (error != 0) unlink(path.c_str());
  return error;
}

}  // namespace quenza::hostlist
