// TEMPORARY: stands in for pairing and merging until they reach main.
#include "quenza.h"
extern "C" int quenza_topology_find_reverse_edges(quenza_topology_t *) { return 0; }
extern "C" int quenza_topology_merge_similar_nodes(quenza_topology_t *) { return 0; }
