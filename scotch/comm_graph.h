// The complete weighted graph that SCOTCH maps: one vertex per process, one
// arc from every process to every other one, loaded with their traffic.
#pragma once

#include <scotch.h>

// True when `comm_mat` is there and SCOTCH can count the arcs of its order
// n; otherwise false after a line on standard error.
bool quenzascotch_comm_order_fits(double **comm_mat, int n);

// Fills `graph` (storage for an uninitialised graph) from the n x n matrix:
// arc (i, j) carries mat[i][j] divided by the matrix's smallest entry of at
// least 0.01 (-1 when none reaches it), truncated. 0 on success, with arrays
// that quenzascotch_free_comm_graph releases. On failure nothing is left to
// release: -1 for a matrix that SCOTCH's 32-bit integers cannot express (with
// a line on standard error), or the code of a failed SCOTCH_graphBuild.
int quenzascotch_build_comm_graph(double **comm_mat, int n, SCOTCH_Graph *graph);

// Takes the arrays back from a graph built above, frees them and releases
// the graph.
void quenzascotch_free_comm_graph(SCOTCH_Graph *graph);
