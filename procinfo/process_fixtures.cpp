// Child processes and records for the process-inspection tests.
#include "process_fixtures.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace quenza::procinfo::test {

namespace {

// The pointers point into the strings' own buffers, so `texts` must outlive them and must not be
// resized. A null pointer ends the list, as exec expects.
std::vector<char *> pointers_to(std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (std::string &text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Between fork and exec only async-signal-safe calls: every argument is
// prepared before the fork.
[[noreturn]] void exec_child(const ChildOptions &options, int ready_fd, char **argv, char **envp) {
  // The helper's standard output becomes the pipe's write end, so its "ready\n" reaches wait_ready
  // in the parent. Unlike the original descriptor, the dup2 copy survives exec.
  dup2(ready_fd, STDOUT_FILENO);
  if (!options.cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : options.cpus) CPU_SET(cpu, &set);
    // Failures exit with distinct codes, 126 for binding and 125 for the ids. The parent sees only
    // the pipe closing without "ready".
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
  }
  // The group first: once the user id is given up, so is the right to change it.
  if (options.uid && (setgid(*options.uid) != 0 || setuid(*options.uid) != 0)) _exit(125);
  // A null `envp` means no environment was given, and execv keeps the inherited one.
  if (envp)
    execve(options.program.c_str(), argv, envp);
  else
    execv(options.program.c_str(), argv);
  // Reached only when exec failed.
  _exit(127);
}

// The helper says "ready" once set up; anything else means it failed.
bool wait_ready(int fd) {
  // Exactly six bytes are read, and the seventh stays NUL for the compare. End of file or an error
  // before six bytes arrive means the child died or its exec failed.
  char text[7] = {};
  std::size_t got = 0;
  while (got < 6) {
    ssize_t count = read(fd, text + got, 6 - got);
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  return std::string(text) == "ready\n";
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions &options) {
  std::vector<std::string> args{options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv = pointers_to(args);
  std::vector<std::string> env = options.env.value_or(std::vector<std::string>{});
  std::vector<char *> envp = pointers_to(env);
  int ready[2];
  // O_CLOEXEC closes the original write end at exec. With the parent's copy closed as well, a
  // child that dies leaves wait_ready at end of file instead of blocking.
  if (pipe2(ready, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2 failed";
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) exec_child(options, ready[1], argv.data(), options.env ? envp.data() : nullptr);
  close(ready[1]);
  // A failed fork leaves pid_ at -1, so ok is false without reading.
  bool ok = pid_ > 0 && wait_ready(ready[0]);
  close(ready[0]);
  if (!ok) ADD_FAILURE() << "child " << options.program << " did not start";
}

ChildProcess::~ChildProcess() { end(); }

// reaped_ makes a second call, such as the destructor after an explicit end(), do nothing.
void ChildProcess::end() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  reaped_ = true;
}

void ChildProcess::end_leaving_zombie() {
  kill(pid_, SIGKILL);
  siginfo_t info;
  // WNOWAIT waits for the exit without reaping, so the pid stays a zombie. reaped_ stays false, so
  // the destructor's end() still reaps it.
  waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
}

std::string link_child(const ScratchDir &dir, const std::string &relative) {
  std::filesystem::path link = std::filesystem::path(dir.path()) / relative;
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(child_program(), link);
  return link.string();
}

ProcessRecord::ProcessRecord(int64_t pid) : info{} {
  info.pid = pid;
  // uid -1 marks an owner that was not read. Reads without HWLOC_PS_WITH_UID leave it at -1.
  info.uid = -1;
}

Bitmap bitmap_of(std::initializer_list<int> cpus) {
  Bitmap set(hwloc_bitmap_alloc());
  for (int cpu : cpus) hwloc_bitmap_set(set.get(), static_cast<unsigned>(cpu));
  return set;
}

std::string text_of(hwloc_const_bitmap_t set) {
  if (!set) return "(none)";
  char *text = nullptr;
  hwloc_bitmap_list_asprintf(&text, set);
  // A null result from the formatter yields an empty string.
  std::string result = text ? text : "";
  free(text);
  return result;
}

void LiveTopologyTest::SetUp() {
  ASSERT_EQ(hwloc_topology_init(&topology_), 0);
  ASSERT_EQ(hwloc_topology_load(topology_), 0);
}

void LiveTopologyTest::TearDown() {
  if (topology_) hwloc_topology_destroy(topology_);
}

bool LiveTopologyTest::have_cpus_0_and_1() const {
  cpu_set_t allowed;
  // Children inherit this process's affinity, so binding them to CPU 0 or 1 needs both CPUs here.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  return CPU_ISSET(0, &allowed) && CPU_ISSET(1, &allowed);
}

}  // namespace quenza::procinfo::test
