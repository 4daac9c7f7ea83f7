/*
 * Writes one line to standard error naming a null argument, or the first null row of a matrix, and
 * returns true so that the caller stops; otherwise it returns false and prints nothing.
 */
#include "null_arguments.h"

#include <cstdio>

bool quenzascotch_refuse_null(const char *function, const char *argument, const void *pointer) {
  if (pointer) return false;
  std::fprintf(stderr, "Error: %s: %s is NULL\n", function, argument);
  return true;
}

bool quenzascotch_refuse_null_row(const char *function, double *const *comm_mat, int n) {
  for (int i = 0; i < n; i++) {
    if (comm_mat[i]) continue;
    std::fprintf(stderr, "Error: %s: comm_mat[%d] is NULL\n", function, i);
    return true;
  }
  return false;
}
