/*
 * Drives quenza_build_comm_mat over a table of file contents and checks the return code, stderr,
 * stdout and the matrix read. Each case writes matrix.txt in one scratch directory, or names an
 * absent file. It then checks that a missing file leaves the out-parameters untouched, that any
 * other failure sets them to 0 and null, and that a success gives n rows lying in one block.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "quenza.h"
#include "test_support.h"

namespace quenza::test {
namespace {

struct MatrixCase {
  const char *name;
  std::optional<std::string> content;  // no file at all when empty
  int result;
  int n;                       // expected order on success
  std::vector<double> values;  // row after row
  std::string err;             // "@" stands for the file's path
};

std::string with_path(std::string text, const std::string &path) {
  // Every '@' in the expected text is replaced by the path.
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return text;
}

// 46341 values, one past the reader's limit: 46341² = 2147488281 exceeds INT32_MAX 2147483647,
// while 46340² = 2147395600 still fits.
std::string wide_first_line() {
  std::string line = "1";
  for (int i = 1; i < 46341; i++) line += " 1";
  return line + "\n";
}

TEST(CommMatrix, ReadsRowsAndRejectsWhatIsNoSquareMatrix) {
  const std::string cols_1_2_vs_1 = "Error at 1 2 (2!=1). Too many columns for @\n";
  // An empty piece ends a line's values, so "1  2" gives order 1 and the next row's two values
  // fail as 2!=1. atof stops at '\r' and tab, so "1\t2" reads 1. A leading blank gives order 0,
  // which fails with no message. The warning for a negative value is printed while its row is
  // read, so it comes before a later row's error.
  const std::vector<MatrixCase> cases = {
      {"single value", "5\n", 0, 1, {5}, ""},
      {"two rows", "1 2\n3 4\n", 0, 2, {1, 2, 3, 4}, ""},
      {"trailing blank ends the values", "1 2 \n3 4\n", 0, 2, {1, 2, 3, 4}, ""},
      {"last line without newline", "1 2\n3 4", 0, 2, {1, 2, 3, 4}, ""},
      {"carriage returns stay in the last value", "1 2\r\n3 4\r\n", 0, 2, {1, 2, 3, 4}, ""},
      {"tab belongs to the value", "1\t2 3\n4 5\n", 0, 2, {1, 3, 4, 5}, ""},
      {"text after a number is ignored", "2.5kB 1e1\n+3 .5\n", 0, 2, {2.5, 10, 3, 0.5}, ""},
      {"non-numbers read as zero", "a b\nc d\n", 0, 2, {0, 0, 0, 0}, ""},
      {"negative value kept with a warning",
       "1 -2\n3 4\n",
       0,
       2,
       {1, -2, 3, 4},
       "Warning: negative value in comm matrix (mat[0][1] = -2.000000)\n"},
      {"doubled blank ends the first line", "1  2\n3 4\n", -1, 0, {}, cols_1_2_vs_1},
      {"short line", "1 2\n3\n", -1, 0, {}, "Error at 1 1 (1!=2). Too many columns for @\n"},
      {"long line", "1 2\n3 4 5\n", -1, 0, {}, "Error at 1 3 (3!=2). Too many columns for @\n"},
      {"empty line after the rows",
       "1 2\n3 4\n\n",
       -1,
       0,
       {},
       "Error at 2 0 (0!=2). Too many columns for @\n"},
      {"too few rows", "1 2\n", -1, 0, {}, "Error at 1 2. Too many rows for @\n"},
      {"too many rows", "1 2\n3 4\n5 6\n", -1, 0, {}, "Error at 3 2. Too many rows for @\n"},
      {"warning comes before the error",
       "-1 2\n3\n",
       -1,
       0,
       {},
       "Warning: negative value in comm matrix (mat[0][0] = -1.000000)\n"
       "Error at 1 1 (1!=2). Too many columns for @\n"},
      {"empty file", "", -1, 0, {}, ""},
      {"first line begins with a blank", " 1 2\n3 4\n", -1, 0, {}, ""},
      {"order whose square overflows an int",
       wide_first_line(),
       -1,
       0,
       {},
       "Error: @: line 1: more than 46340 values: an n x n matrix of that order does not fit "
       "in an int\n"},
      {"missing file", std::nullopt, -1, 0, {}, "fopen: No such file or directory\n"},
  };

  ScratchDir dir;
  for (const MatrixCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.content ? dir.write("matrix.txt", *c.content) : dir.path() + "/absent";
    int n = 77;
    // Sentinels: 77 and the address of n must be overwritten on any read failure or success and
    // kept when fopen fails.
    double **mat = reinterpret_cast<double **>(&n);  // a value that must be replaced or kept
    int result = 0;
    Captured out = capture([&] { result = quenza_build_comm_mat(path.c_str(), &n, &mat); });

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.err, with_path(c.err, path));
    EXPECT_EQ(out.out, "");
    // fopen failing returns before any out-parameter is written.
    if (!c.content) {
      EXPECT_EQ(n, 77);
      EXPECT_EQ(mat, reinterpret_cast<double **>(&n));
    } else if (result != 0) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(mat, nullptr);
    } else {
      ASSERT_EQ(n, c.n);
      std::vector<double> got;
      for (int i = 0; i < n; i++) {
        // The caller frees mat[0] and mat alone, so every row must lie inside the single block.
        EXPECT_EQ(mat[i], mat[0] + i * n) << "row " << i << " lies outside the one block";
        got.insert(got.end(), mat[i], mat[i] + n);
      }
      EXPECT_EQ(got, c.values);
      std::free(mat[0]);
      std::free(mat);
    }
  }
}

}  // namespace
}  // namespace quenza::test
