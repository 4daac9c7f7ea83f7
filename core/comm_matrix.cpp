// The communication-matrix reader: one row of blank-separated numbers per
// line, n lines of n values, n taken from the first line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "quenza.h"

namespace {

// The largest order whose n x n still fits in an int; a first line with more
// values is refused before anything is allocated.
constexpr int kMaxOrder = 46340;

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

struct LineBuffer {
  LineBuffer() = default;
  LineBuffer(const LineBuffer &) = delete;
  LineBuffer &operator=(const LineBuffer &) = delete;
  ~LineBuffer() { std::free(text); }

  char *text = nullptr;
  size_t size = 0;
};

// The block of values and its row pointers, both from malloc because the
// caller releases them with free().
struct Matrix {
  Matrix() = default;
  Matrix(const Matrix &) = delete;
  Matrix &operator=(const Matrix &) = delete;
  ~Matrix() {
    if (rows) std::free(rows[0]);
    std::free(rows);
  }

  bool allocate(int n) {
    auto *block = static_cast<double *>(std::malloc(sizeof(double) * size_t(n) * size_t(n)));
    rows = static_cast<double **>(std::malloc(sizeof(double *) * size_t(n)));
    if (!block || !rows) {
      std::free(block);
      std::free(rows);
      rows = nullptr;
      return false;
    }
    for (int i = 0; i < n; i++) rows[i] = block + size_t(i) * size_t(n);
    return true;
  }

  double **release() { return std::exchange(rows, nullptr); }

  double **rows = nullptr;
};

void report(const char *path, int line, const char *what) {
  std::fprintf(stderr, "Error: %s: line %d: %s\n", path, line, what);
}

// The next value of the line at `cursor`, or NULL at the line's first empty
// piece: a leading, doubled or trailing blank ends the values of a line.
char *next_value(char **cursor) {
  char *piece = quenza_line_get_next_token(cursor, ' ');
  return piece && *piece ? piece : nullptr;
}

// The number of values of the first line, counted no further than one past
// kMaxOrder so that an endless line cannot overflow the count.
int count_order(char *line) {
  char *cursor = line;
  int n = 0;
  while (n <= kMaxOrder && next_value(&cursor)) n++;
  return n;
}

// Reads one row into the matrix (row and column within the order only) and
// returns its number of values; negative values are stored and warned about.
int read_row(char *line, int row, int n, Matrix &matrix) {
  char *cursor = line;
  int col = 0;
  for (char *value; (value = next_value(&cursor)); col++) {
    double v = std::atof(value);
    if (v < 0)
      std::fprintf(stderr, "Warning: negative value in comm matrix (mat[%d][%d] = %f)\n", row, col,
                   v);
    if (row < n && col < n) matrix.rows[row][col] = v;
  }
  return col;
}

// Reads every row of `file` once n is known; 0, or -1 after its message.
int read_rows(FILE *file, const char *path, int n, Matrix &matrix, LineBuffer &line) {
  int row = 0;
  int cols = n;
  for (; quenza_line_get(&line.text, &line.size, file) != -1; row++) {
    cols = read_row(line.text, row, n, matrix);
    if (cols != n) {
      std::fprintf(stderr, "Error at %d %d (%d!=%d). Too many columns for %s\n", row, cols, cols, n,
                   path);
      return -1;
    }
  }
  if (row != n) {
    std::fprintf(stderr, "Error at %d %d. Too many rows for %s\n", row, cols, path);
    return -1;
  }
  return 0;
}

// Everything after the file is open; the out-parameters are the caller's.
int read_matrix(FILE *file, const char *path, int *n_out, double ***mat_out) {
  LineBuffer line;
  Matrix matrix;
  int n = 0;
  if (quenza_line_get(&line.text, &line.size, file) != -1) n = count_order(line.text);
  std::rewind(file);

  if (n > kMaxOrder) {
    report(path, 1, "more than 46340 values: an n x n matrix of that order does not fit in an int");
  } else if (n > 0 && !matrix.allocate(n)) {
    report(path, 1, "out of memory for the matrix");
  } else if (n > 0 && read_rows(file, path, n, matrix, line) == 0) {
    *n_out = n;
    *mat_out = matrix.release();
    return 0;
  }
  *n_out = 0;
  *mat_out = nullptr;
  return -1;
}

}  // namespace

extern "C" int quenza_build_comm_mat(const char *path, int *n, double ***comm_mat) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "r"));
  if (!file) {
    std::perror("fopen");
    return -1;
  }
  return read_matrix(file.get(), path, n, comm_mat);
}
