// A caller's null pointer is told and refused before any work, instead of
// crashing the calling program somewhere inside the mapping.
#pragma once

// True, after "Error: <function>: <argument> is NULL" on standard error,
// when `pointer` is null.
bool quenzascotch_refuse_null(const char *function, const char *argument, const void *pointer);

// The same for the first null row of the n rows of `comm_mat`.
bool quenzascotch_refuse_null_row(const char *function, double *const *comm_mat, int n);
