// Pairing every edge with the edge that runs the other way between the same
// two nodes. A topology file describes each connection from both ends; an edge
// whose other end is missing makes the file unusable.
#include "quenza.h"

extern "C" {

int quenza_topology_find_reverse_edges(quenza_topology_t *topology) {
  if (!topology) return -1;
  // Both sides of a pair set it, with the same result; visiting every edge is
  // what finds a missing reverse whichever of its two nodes comes first.
  for (quenza_node_t *node : topology->nodes) {
    for (quenza_edge_t *edge : node->edges) {
      quenza_edge_t *reverse = edge->dest ? edge->dest->edges.find(node) : nullptr;
      if (!reverse) return -1;
      edge->reverse = reverse;
      reverse->reverse = edge;
    }
  }
  return 0;
}

}  // extern "C"
