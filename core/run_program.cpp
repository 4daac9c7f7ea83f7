/*
 * Runs a program in a forked child with both output streams sent to temporary files. The parent
 * then waits for the child, reads the files back into the result and removes them.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenza::test {
namespace {

// Both streams go to files, so that neither can fill a pipe and stall the
// child while the parent waits.
std::string capture_file(const char *name) {
  char path[] = "/tmp/quenza-run-XXXXXX";
  // mkstemp creates the file under a unique name. The descriptor is closed here, and the child
  // reopens the path, truncating it.
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error(std::string("mkstemp for ") + name);
  close(fd);
  return path;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string> &argv, const std::string &cwd) {
  std::string out_path = capture_file("stdout");
  std::string err_path = capture_file("stderr");
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  // Flushing every stdio stream first stops output still buffered in the parent from being written
  // a second time by the child.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
    // Any failure to redirect, change directory or exec ends the child with status 127. The child
    // leaves through _exit, so copied buffers and exit handlers are not run.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ProgramRun run;
  // A child ended by a signal reports -1.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quenza::test
