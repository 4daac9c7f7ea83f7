#include "comm_graph.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "arc_loads.h"

namespace {

// The arrays handed to SCOTCH, from malloc so that they can be taken back
// from the graph and freed without knowing who made them.
struct GraphArrays {
  GraphArrays() = default;
  GraphArrays(const GraphArrays &) = delete;
  GraphArrays &operator=(const GraphArrays &) = delete;
  ~GraphArrays() {
    std::free(verttab);
    std::free(edgetab);
    std::free(edlotab);
  }

  bool allocate(int n, int arcs) {
    verttab = static_cast<SCOTCH_Num *>(std::malloc(sizeof(SCOTCH_Num) * (n + 1)));
    // At least one entry each, so that a graph without arcs still gets arrays
    // of its own to give back.
    edgetab = static_cast<SCOTCH_Num *>(std::malloc(sizeof(SCOTCH_Num) * (arcs + 1)));
    edlotab = static_cast<SCOTCH_Num *>(std::malloc(sizeof(SCOTCH_Num) * (arcs + 1)));
    if (verttab && edgetab && edlotab) return true;
    std::fprintf(stderr, "Error: out of memory for the graph of %d processes\n", n);
    return false;
  }

  void release() {
    verttab = nullptr;
    edgetab = nullptr;
    edlotab = nullptr;
  }

  SCOTCH_Num *verttab = nullptr;
  SCOTCH_Num *edgetab = nullptr;
  SCOTCH_Num *edlotab = nullptr;
};

// The order of the largest matrix whose n x (n - 1) arcs SCOTCH can count.
constexpr int kMaxProcesses = 46341;

}  // namespace

bool quenzascotch_comm_order_fits(double **comm_mat, int n) {
  if (!comm_mat || n < 1) {
    std::fprintf(stderr, "Error: the communication matrix is empty (n = %d)\n", n);
    return false;
  }
  if (n > kMaxProcesses) {
    std::fprintf(stderr, "Error: %d processes are too many: SCOTCH can count the arcs of %d\n", n,
                 kMaxProcesses);
    return false;
  }
  return true;
}

namespace {

// Arc (i, j) stands at i x (n - 1) + j, less one when j is above i.
void fill_arcs(const quenzascotch::ArcLoads &loads, int n, GraphArrays &arrays) {
  for (int i = 0; i <= n; i++) arrays.verttab[i] = i * (n - 1);
  for (int i = 0; i < n; i++) {
    int arc = i * (n - 1);
    for (int j = 0; j < n; j++)
      if (j != i) arrays.edgetab[arc++] = j;
  }
  // One load for both arcs of a pair.
  quenzascotch::for_each_pair(n, [&](int i, int j) {
    SCOTCH_Num load = loads.load(i, j);
    arrays.edlotab[i * (n - 1) + j - 1] = load;
    arrays.edlotab[j * (n - 1) + i] = load;
  });
}

}  // namespace

int quenzascotch_build_comm_graph(const quenzascotch::ArcLoads &loads, SCOTCH_Graph *graph) {
  const int n = loads.order();
  int arcs = n * (n - 1);
  GraphArrays arrays;
  if (!arrays.allocate(n, arcs)) return -1;
  fill_arcs(loads, n, arrays);

  SCOTCH_graphInit(graph);
  int result = SCOTCH_graphBuild(graph, 0, n, arrays.verttab, nullptr, nullptr, nullptr, arcs,
                                 arrays.edgetab, arrays.edlotab);
  if (result != 0) {
    SCOTCH_graphExit(graph);
    return result;
  }
  arrays.release();
  return 0;
}

int quenzascotch_build_comm_graph(double **comm_mat, int n, SCOTCH_Graph *graph,
                                  int64_t largest_distance) {
  quenzascotch::ArcLoads loads;
  if (!quenzascotch_comm_order_fits(comm_mat, n) || !loads.measure(comm_mat, n)) return -1;
  loads.fit(largest_distance);
  return quenzascotch_build_comm_graph(loads, graph);
}

void quenzascotch_free_comm_graph(SCOTCH_Graph *graph) {
  SCOTCH_Num base, vertnbr, edgenbr;
  SCOTCH_Num *verttab, *vendtab, *velotab, *vlbltab, *edgetab, *edlotab;
  SCOTCH_graphData(graph, &base, &vertnbr, &verttab, &vendtab, &velotab, &vlbltab, &edgenbr,
                   &edgetab, &edlotab);
  std::free(edlotab);
  std::free(edgetab);
  std::free(verttab);
  SCOTCH_graphExit(graph);
}
