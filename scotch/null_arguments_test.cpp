// Null pointers handed to the exports are refused before any work.
#include "null_arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quenzascotch.h"
#include "scotch_test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenzascotch::test::Matrix;
using quenzascotch::test::WorkedCluster;

struct NullCase {
  const char *label;
  std::function<int()> call;
  std::string err;
};

using NullArguments = WorkedCluster;

TEST_F(NullArguments, AreRefusedWithALineBeforeAnyWork) {
  // Everything else is in order, so that only the null pointer stops the call.
  slots("1 h1 2 0 0 1 1");
  std::string matrix_file = dir_.write("matrix.txt", "0 1\n1 0\n");
  Matrix m(2, {0, 1, 1, 0});
  double row[2] = {0, 1};
  // The second row is null, so the line names comm_mat[1].
  double *missing_row[2] = {row, nullptr};
  SCOTCH_Arch arch, subarch;
  quenzascotch_placement_t sentinel, *placements = &sentinel;
  // n and the sentinel show whether any call wrote an out parameter.
  int n = -7;
  const std::string matrix_export = "Error: quenzascotch_get_mapping_from_comm_matrix: ";
  const std::string file_export = "Error: quenzascotch_get_mapping_from_comm_file: ";
  // Each case passes exactly one null pointer, and the expected line names its function and that
  // argument.
  const std::vector<NullCase> cases = {
      {"global architecture", [&] { return quenzascotch_build_global_arch(nullptr); },
       "Error: quenzascotch_build_global_arch: arch is NULL\n"},
      {"current architecture", [&] { return quenzascotch_build_current_arch(nullptr, &subarch); },
       "Error: quenzascotch_build_current_arch: arch is NULL\n"},
      {"current sub-architecture", [&] { return quenzascotch_build_current_arch(&arch, nullptr); },
       "Error: quenzascotch_build_current_arch: subarch is NULL\n"},
      {"matrix", [&] { return quenzascotch_get_mapping_from_comm_matrix(nullptr, 2, &placements); },
       matrix_export + "comm_mat is NULL\n"},
      {"matrix row",
       [&] { return quenzascotch_get_mapping_from_comm_matrix(missing_row, 2, &placements); },
       matrix_export + "comm_mat[1] is NULL\n"},
      {"matrix placements",
       [&] { return quenzascotch_get_mapping_from_comm_matrix(m.rows(), 2, nullptr); },
       matrix_export + "placements is NULL\n"},
      {"file path",
       [&] { return quenzascotch_get_mapping_from_comm_file(nullptr, &n, &placements); },
       file_export + "path is NULL\n"},
      {"file process count",
       [&] {
         return quenzascotch_get_mapping_from_comm_file(matrix_file.c_str(), nullptr, &placements);
       },
       file_export + "n is NULL\n"},
      {"file placements",
       [&] { return quenzascotch_get_mapping_from_comm_file(matrix_file.c_str(), &n, nullptr); },
       file_export + "placements is NULL\n"},
  };
  for (const NullCase &c : cases) {
    SCOPED_TRACE(c.label);
    int rc = 0;
    Captured out = capture([&] { rc = c.call(); });
    // Every refusal returns -1 with exactly one line, before any file is read or any architecture
    // is built.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out.err, c.err);
    EXPECT_EQ(out.out, "") << "the architecture was built";
    // n stays -7 even for the file export with a real path, as its null checks come before the
    // matrix is read.
    EXPECT_EQ(n, -7);
    EXPECT_EQ(placements, &sentinel);
  }
}

}  // namespace
