/*
 * Starts child programs with posix_spawn and waits for their exit status. read_fresh runs the
 * read_once helper in a copy of this process's environment, with any GLIBC_TUNABLES entry removed
 * and, on request, the huge page tunable added. The child's standard error is collected through a
 * pipe and parsed as milliseconds, resident kB before and peak kB.
 */
#include "fresh_process.h"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

extern char **environ;

namespace quenza::bench {
namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES=";

// The pointers point into `texts`, which must outlive the list; the trailing nullptr ends argv or
// envp.
std::vector<char *> pointers(const std::vector<std::string> &texts) {
  std::vector<char *> list;
  for (const std::string &text : texts) list.push_back(const_cast<char *>(text.c_str()));
  list.push_back(nullptr);
  return list;
}

// Both settings start from the same environment, so that the setting is the
// only difference between them.
std::vector<std::string> child_environment(bool huge_pages) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, kTunables, sizeof kTunables - 1) != 0) env.push_back(*entry);
  if (huge_pages) env.push_back(kTunables + std::string(kHugePageTunable));
  return env;
}

// Runs `argv` in `envp`; with `errors`, what it writes on standard error
// lands there. Its exit status, or -1.
int spawn_and_wait(const std::vector<std::string> &argv, char *const envp[],
                   std::string *errors) {
  int fds[2] = {-1, -1};
  if (errors && pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errors) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<char *> args = pointers(argv);
  pid_t pid = 0;
  bool spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (errors) {
    // Closing the parent's write end lets read return 0 once the child ends. The pipe is drained
    // before waitpid so that a child writing much cannot block on a full pipe.
    close(fds[1]);
    char block[4096];
    for (ssize_t n; spawned && (n = read(fds[0], block, sizeof block)) > 0;)
      errors->append(block, std::size_t(n));
    close(fds[0]);
  }
  int status = 0;
  // A child ended by a signal also gives -1.
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int run_program(const std::vector<std::string> &argv) {
  return spawn_and_wait(argv, environ, nullptr);
}

bool read_fresh(const char *mode, const std::string &path, bool huge_pages, FreshRead &out) {
  std::vector<std::string> env = child_environment(huge_pages);
  std::string errors;
  if (spawn_and_wait({QUENZA_READ_ONCE, mode, path}, pointers(env).data(), &errors) != 0) {
    std::fprintf(stderr, "read_once %s failed: %s", mode, errors.c_str());
    return false;
  }
  // For example, "12.5 4096 20480" sets ms 12.5, before_kb 4096 and peak_kb 20480.
  return std::sscanf(errors.c_str(), "%lf %ld %ld", &out.ms, &out.before_kb, &out.peak_kb) == 3;
}

std::size_t construct_peak_bytes(const std::string &path) {
  FreshRead run;
  if (!read_fresh("construct", path, false, run) || run.peak_kb <= run.before_kb) return 0;
  // For example, 5000 kB before and 7048 kB peak give 2048 × 1024 = 2097152 bytes.
  return std::size_t(run.peak_kb - run.before_kb) * 1024;
}

std::string huge_page_context() {
  std::string mode = "unknown";
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (std::getline(setting, line)) {
    // The active mode is bracketed: "always [madvise] never" gives "madvise". An unreadable file
    // leaves "unknown".
    std::size_t open = line.find('['), close = line.find(']');
    if (open != std::string::npos && close > open) mode = line.substr(open + 1, close - open - 1);
  }
  return std::string("glibc ") + gnu_get_libc_version() + ", kernel transparent huge pages: " + mode;
}

}  // namespace quenza::bench
