// Fixtures shared by the core library's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quenza.h"

namespace quenza::test {

using quenza::TopologyPtr;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &path() const { return path_; }
  // Writes `content` to `name` below the directory and returns its full path.
  std::string write(const std::string &name, const std::string &content) const;
  // Makes a sub-directory and returns its full path.
  std::string mkdir(const std::string &name) const;

 private:
  std::string path_;
};

// Reads `path` with quenza_topology_construct, handing it a malloc'd copy
// (freed here when the construct fails, as a caller must).
TopologyPtr construct(const std::string &path);

// What one call wrote on standard output and standard error.
struct Captured {
  std::string out;
  std::string err;
};

// Runs `fn` with both streams captured.
template <typename Fn>
Captured capture(Fn &&fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// Checks what every merged, paired topology must hold: each edge's reverse
// leads back to it between the same two nodes, each edge's links leave its
// source, and every node of `nodes` is found under its own id.
void expect_graph_invariants(const quenza_topology_t &topology);

}  // namespace quenza::test
