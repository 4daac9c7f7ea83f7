// The communication-matrix reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>

#include "quenza.h"
#include "scratch_dir.h"

namespace {
volatile double sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = quenza::fuzz::write_scratch_file("comm-matrix", data, size);
  int n = 0;
  double **matrix = nullptr;
  if (quenza_build_comm_mat(path.c_str(), &n, &matrix) != 0) return 0;
  // Touch every value, so that a block shorter than n x n shows up.
  double sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) sum += matrix[i][j];
  std::free(matrix[0]);
  std::free(matrix);
  sink = sum;
  return 0;
}
