// Runs a program as a separate process, for tests of the command-line tools.
#pragma once

#include <string>
#include <vector>

namespace quenza::test {

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) in the working directory `cwd`
// (the current one when empty) and collects its exit status and both output
// streams.
ProgramRun run_program(const std::vector<std::string> &argv, const std::string &cwd = "");

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string &path);

}  // namespace quenza::test
