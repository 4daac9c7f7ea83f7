#include "comm_mapping.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "comm_graph.h"
#include "null_arguments.h"
#include "quenza.h"
#include "scotch_num.h"
#include "target_arch.h"

namespace {

// The slot of part `part`: the part numbers of a mapping onto the
// sub-architecture are positions in the record's sorted current leaves.
bool place(const quenza_arch_t &record, SCOTCH_Num part, quenzascotch_placement_t *placement) {
  assert(part >= 0 && part < record.num_current_leaves);
  const quenza_arch_node_slot_t &leaf = record.leaf_table[record.current_leaves[part]];
  const quenza_arch_node_t &host = *leaf.node;
  const int32_t k = host.os_to_leaf[leaf.slot];
  placement->rank = host.leaf_ranks[k];
  placement->os_idx = host.leaf_to_os[k];
  // A copy: the record, and the topology that holds the name, go when the
  // mapping returns.
  placement->hostname = strdup(host.node->hostname->c_str());
  return placement->hostname != nullptr;
}

// The records of `count` parts, from malloc as the caller frees them; null
// after a line when memory runs out.
quenzascotch_placement_t *placements_of(const quenza_arch_t &record, const SCOTCH_Num *parts,
                                        SCOTCH_Num count) {
  auto *placements = static_cast<quenzascotch_placement_t *>(
      std::calloc(count > 0 ? count : 1, sizeof(quenzascotch_placement_t)));
  for (SCOTCH_Num i = 0; placements && i < count; i++) {
    if (place(record, parts[i], &placements[i])) continue;
    for (SCOTCH_Num j = 0; j < i; j++) std::free(placements[j].hostname);
    std::free(placements);
    placements = nullptr;
  }
  if (!placements) std::fprintf(stderr, "Error: out of memory for %d placements\n", count);
  return placements;
}

}  // namespace

int quenzascotch_get_mapping_from_graph(SCOTCH_Graph *graph, quenzascotch::MappingTarget &target,
                                        quenzascotch_placement_t **placements) {
  SCOTCH_Num vertices;
  SCOTCH_graphSize(graph, &vertices, nullptr);
  SCOTCH_Strat strategy;
  SCOTCH_stratInit(&strategy);
  SCOTCH_stratGraphMapBuild(&strategy, SCOTCH_STRATQUALITY, vertices, 0.01);
  std::unique_ptr<SCOTCH_Num, quenza::FreeDeleter> parts(
      static_cast<SCOTCH_Num *>(std::malloc(sizeof(SCOTCH_Num) * (vertices > 0 ? vertices : 1))));
  int result = parts ? SCOTCH_graphMap(graph, target.subarch(), &strategy, parts.get()) : -1;
  SCOTCH_stratExit(&strategy);
  target.release_scotch();
  if (!parts) {
    std::fprintf(stderr, "Error: out of memory for the parts of %d processes\n", vertices);
    return -1;
  }
  if (result != 0) {
    std::fprintf(stderr, "Error: SCOTCH_graphMap failed\n");
    return result;
  }
  quenzascotch_placement_t *records = placements_of(target.record(), parts.get(), vertices);
  if (!records) return -1;
  *placements = records;
  return 0;
}

extern "C" {

int quenzascotch_get_mapping_from_comm_matrix(double **comm_mat, int n,
                                              quenzascotch_placement_t **placements) {
  static constexpr char kName[] = "quenzascotch_get_mapping_from_comm_matrix";
  if (quenzascotch_refuse_null(kName, "comm_mat", comm_mat) ||
      quenzascotch_refuse_null(kName, "placements", placements) ||
      !quenzascotch_comm_order_fits(comm_mat, n) ||
      quenzascotch_refuse_null_row(kName, comm_mat, n) || !quenzascotch_scotch_num_fits())
    return -1;
  // The matrix is refused before the architecture is built; the loads are
  // fitted once the target tells how far apart its slots lie.
  quenzascotch::ArcLoads loads;
  if (!loads.measure(comm_mat, n)) return -1;
  quenzascotch::MappingTarget target;
  int result = target.build();
  if (result != 0) return result;
  loads.fit(target.largest_distance());
  SCOTCH_Graph graph;
  result = quenzascotch_build_comm_graph(loads, &graph);
  if (result != 0) return result;
  result = quenzascotch_get_mapping_from_graph(&graph, target, placements);
  quenzascotch_free_comm_graph(&graph);
  return result;
}

int quenzascotch_get_mapping_from_comm_file(const char *path, int *n,
                                            quenzascotch_placement_t **placements) {
  static constexpr char kName[] = "quenzascotch_get_mapping_from_comm_file";
  if (quenzascotch_refuse_null(kName, "path", path) || quenzascotch_refuse_null(kName, "n", n) ||
      quenzascotch_refuse_null(kName, "placements", placements))
    return -1;
  int order;
  double **comm_mat;
  if (quenza_build_comm_mat(path, &order, &comm_mat) != 0) return -1;
  *n = order;
  int result = quenzascotch_get_mapping_from_comm_matrix(comm_mat, order, placements);
  std::free(comm_mat[0]);
  std::free(comm_mat);
  return result;
}

}  // extern "C"
