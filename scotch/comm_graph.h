// The complete weighted graph that SCOTCH maps: one vertex per process, one
// arc from every process to every other one, loaded with their traffic.
#pragma once

#include <scotch.h>

#include <cstdint>

#include "arc_loads.h"

// True when `comm_mat` is there and SCOTCH can count the arcs of its order
// n; otherwise false after a line on standard error.
bool quenzascotch_comm_order_fits(double **comm_mat, int n);

// Fills `graph` (storage for an uninitialised graph) with a vertex for each
// of the processes of `loads` and an
// arc from every vertex to every other one, carrying `loads` (measured and
// fitted). 0 on success, with arrays that quenzascotch_free_comm_graph
// releases. On failure nothing is left to release: -1 after a line when
// memory runs out, or the code of a failed SCOTCH_graphBuild.
int quenzascotch_build_comm_graph(const quenzascotch::ArcLoads &loads, SCOTCH_Graph *graph);

// The same from the n x n matrix, with loads fitted to a target whose two
// farthest slots lie `largest_distance` apart; -1 after a line for a matrix
// that SCOTCH's 32-bit integers cannot express.
int quenzascotch_build_comm_graph(double **comm_mat, int n, SCOTCH_Graph *graph,
                                  int64_t largest_distance);

// Takes the arrays back from a graph built above, frees them and releases
// the graph.
void quenzascotch_free_comm_graph(SCOTCH_Graph *graph);
