// Fixtures of the process-inspection tests: child processes that a test
// starts and controls, the live topology with reference sets made of CPUs 0
// and 1, and process records that free themselves.
#pragma once

#include <gtest/gtest.h>
#include <hwloc.h>
#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "procinfo.h"
#include "test_support.h"

namespace quenza::procinfo::test {

// The helper program built beside the tests.
inline const char *child_program() { return PROCINFO_TEST_CHILD; }

struct ChildOptions {
  std::string program = child_program();        // the path that is executed
  std::vector<std::string> args;                // after argv[0], which is `program`
  std::optional<std::vector<std::string>> env;  // the whole environment; else inherited
  std::vector<int> cpus;                        // binding before exec; else inherited
  std::optional<uid_t> uid;                     // user and group id before exec (root only)

  ChildOptions &with_program(std::string path) {
    program = std::move(path);
    return *this;
  }
  ChildOptions &with_args(std::vector<std::string> list) {
    args = std::move(list);
    return *this;
  }
  ChildOptions &with_env(std::vector<std::string> list) {
    env = std::move(list);
    return *this;
  }
  ChildOptions &with_cpus(std::vector<int> list) {
    cpus = std::move(list);
    return *this;
  }
  ChildOptions &with_uid(uid_t id) {
    uid = id;
    return *this;
  }
};

// A running helper program, ready once constructed (its threads started and
// named); killed and reaped when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions &options);
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  pid_t pid() const { return pid_; }
  // Kills the child and reaps it: its pid leads nowhere.
  void end();
  // Kills the child and waits until it is a zombie, not reaped.
  void end_leaving_zombie();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

using quenza::test::ScratchDir;

// Makes `relative` below `dir` (directories included) a symbolic link to the
// helper program and returns its full path.
std::string link_child(const ScratchDir &dir, const std::string &relative);

// A record prepared for a read, as a caller must, and freed when it goes.
struct ProcessRecord {
  explicit ProcessRecord(int64_t pid);
  ~ProcessRecord() { hwloc_ps_free_process(&info); }
  ProcessRecord(const ProcessRecord &) = delete;
  ProcessRecord &operator=(const ProcessRecord &) = delete;
  hwloc_ps_process_info info;
};

struct BitmapDeleter {
  void operator()(hwloc_bitmap_t set) const { hwloc_bitmap_free(set); }
};
using Bitmap = std::unique_ptr<hwloc_bitmap_s, BitmapDeleter>;

Bitmap bitmap_of(std::initializer_list<int> cpus);
// "0-1", "0", or "(none)" for an absent set.
std::string text_of(hwloc_const_bitmap_t set);

// Loads this machine's topology; skips a test that needs CPUs 0 and 1 where
// this process may not run on both.
class LiveTopologyTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Call first in tests that bind children to CPU 0 or 1.
  bool have_cpus_0_and_1() const;

  hwloc_topology_t topology_ = nullptr;
};

#define PROCINFO_REQUIRE_CPUS_0_AND_1()                                     \
  do {                                                                      \
    if (!have_cpus_0_and_1()) GTEST_SKIP() << "needs CPUs 0 and 1 allowed"; \
  } while (0)

}  // namespace quenza::procinfo::test
