// quenza: a cluster's network fabric and the hardware inside its hosts.
//
// A topology file describes one fabric subnet: hosts and switches (nodes), the
// directed edges between them with the physical links (cables) each edge
// carries, the partitions every element belongs to, and paths given as lists
// of link numbers. `quenza_topology_construct` reads such a file into a
// `quenza_topology_t`, pairs every edge with the edge that runs the other way,
// and folds switches that lead to exactly the same nodes into one virtual node
// each ("virtual0", "virtual1", ... numbered across the whole process).
//
// Ownership. A topology owns the nodes of its `nodes` table, its physical
// links, its partition names, its hardware topologies and the path string it
// was constructed from. A node owns its edges, sub-nodes and paths; an edge
// owns its sub-edges but not its physical links. Every other pointer in these
// records is borrowed. A node folded into a virtual node has left `nodes` and
// belongs to that virtual node alone, though a host-named one stays listed in
// `nodes_by_hostname`.
//
// Results. Functions return 0 on success and -1 (or the failing callee's
// code) on failure; constructors return NULL on failure. Failures are told as
// one line of text, on standard error unless a function says otherwise. The
// functions are called from one thread: edge ids, link ids and virtual-node
// names come from process-wide counters.
#pragma once

#include <hwloc.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyed_table.h"

#define QUENZA_EXPORT __attribute__((visibility("default")))

namespace quenza {

struct FreeDeleter {
  void operator()(char *p) const { std::free(p); }
};
// A string that came from malloc/strdup and is released with free().
using MallocedString = std::unique_ptr<char, FreeDeleter>;

struct HwlocTopologyDeleter {
  void operator()(hwloc_topology_t t) const { hwloc_topology_destroy(t); }
};
using HwlocTopology = std::unique_ptr<hwloc_topology, HwlocTopologyDeleter>;

}  // namespace quenza

// ---------------------------------------------------------------------------
// Graph records

using quenza_node_type_t = int32_t;
inline constexpr quenza_node_type_t QUENZA_NODE_HOST = 0;    // "CA"
inline constexpr quenza_node_type_t QUENZA_NODE_SWITCH = 1;  // "SW"
inline constexpr quenza_node_type_t QUENZA_NODE_UNSET = 2;   // before a node line sets it
// A node line may carry any other value; such a node is neither host nor switch.

struct quenza_node_t;
struct quenza_edge_t;

// One cable between a port of one node and a port of another.
struct quenza_physical_link_t {
  quenza_physical_link_t();
  quenza_physical_link_t(const quenza_physical_link_t &) = delete;
  quenza_physical_link_t &operator=(const quenza_physical_link_t &) = delete;

  int32_t id;  // from a process-wide counter; the reader puts the file's number here
  quenza_node_t *src = nullptr;
  quenza_node_t *dest = nullptr;
  int32_t ports[2] = {-1, -1};  // source port, destination port
  std::optional<std::string> width;
  std::optional<std::string> speed;
  quenza_edge_t *edge = nullptr;  // never set by the library
  int32_t reverse_id = -1;        // number of the link running the other way
  quenza_physical_link_t *reverse = nullptr;  // never set by the library
  std::vector<int32_t> partitions;
  float gbits = -1.0f;
  std::optional<std::string> description;
};

// The directed connection from `node` to `dest`.
struct quenza_edge_t {
  quenza_edge_t();
  quenza_edge_t(const quenza_edge_t &) = delete;
  quenza_edge_t &operator=(const quenza_edge_t &) = delete;

  quenza_node_t *dest = nullptr;
  int32_t id;  // from the edge id counter (see quenza_edge_reset_uid)
  quenza_node_t *node = nullptr;
  std::vector<quenza_physical_link_t *> physical_links;  // borrowed from the topology
  float gbits = 0.0f;
  std::vector<int32_t> partitions;  // duplicates possible
  std::vector<std::unique_ptr<quenza_edge_t>> subedges;  // absorbed by quenza_edge_merge
  quenza_edge_t *reverse = nullptr;  // the edge between the same nodes, the other way
  void *scratch = nullptr;
};

// The physical links from a node to one destination id.
struct quenza_path_t {
  quenza_path_t() = default;
  quenza_path_t(const quenza_path_t &) = delete;
  quenza_path_t &operator=(const quenza_path_t &) = delete;

  std::string dest_id;  // at most 19 characters
  std::vector<quenza_physical_link_t *> links;  // null where the file names an unknown link
};

// A host, a switch, or a virtual node standing for a group of twin switches.
struct quenza_node_t {
  quenza_node_t() = default;
  quenza_node_t(const quenza_node_t &) = delete;
  quenza_node_t &operator=(const quenza_node_t &) = delete;

  std::string physical_id;  // at most 19 characters
  int32_t logical_id = -1;
  quenza_node_type_t type = QUENZA_NODE_UNSET;
  std::vector<quenza_physical_link_t *> physical_links;  // leaving this node, borrowed
  std::optional<std::string> description;
  void *scratch = nullptr;  // borrowed by an algorithm while it runs
  // Outgoing edges keyed by destination node; sorted by destination id by the
  // reader, with edges added by the merging after the sorted ones.
  quenza::KeyedTable<quenza_node_t *, std::unique_ptr<quenza_edge_t>> edges;
  std::vector<std::unique_ptr<quenza_node_t>> subnodes;  // members of a virtual node
  quenza::KeyedTable<std::string, std::unique_ptr<quenza_path_t>> paths;  // by dest_id
  std::optional<std::string> hostname;  // null for a virtual node; may be empty
  std::vector<int32_t> partitions;      // indexes into the topology's partition names
  hwloc_topology_t hwloc_topo = nullptr;  // owned by the topology
  int32_t hwloc_topo_idx = -1;
};

// One subnet's graph.
struct quenza_topology_t {
  quenza_topology_t() = default;
  quenza_topology_t(const quenza_topology_t &) = delete;
  quenza_topology_t &operator=(const quenza_topology_t &) = delete;

  quenza::MallocedString topology_path;  // the caller's string, taken over on success
  std::string subnet;
  quenza::KeyedTable<std::string, std::unique_ptr<quenza_node_t>> nodes;  // by physical_id
  quenza::KeyedTable<std::string, quenza_node_t *> nodes_by_hostname;  // non-empty names only
  quenza::KeyedTable<int32_t, std::unique_ptr<quenza_physical_link_t>> physical_links;
  std::vector<std::string> partitions;  // a partition's number is its index
  std::optional<std::string> hwloc_path;  // the file's hardware-directory line; null if empty
  std::vector<std::string> hwloc_topo_names;  // reference topologies, in order of first use
  // One handle per name, null where hwloc rejected the file; empty until the
  // loader succeeds, and then possibly shorter than hwloc_topo_names.
  std::vector<quenza::HwlocTopology> hwloc_topos;
  int32_t type = -1;
};

extern "C" {

// ---------------------------------------------------------------------------
// Record constructors and destructors. A constructor returns NULL when the
// record cannot be allocated. Destructors free the record and all it owns,
// return 0, and take a record, never NULL; the caller first removes the record
// from any table that holds it.

QUENZA_EXPORT quenza_node_t *quenza_node_construct(void);
QUENZA_EXPORT int quenza_node_destruct(quenza_node_t *node);
// The new edge takes the edge id counter's value; the counter then moves on.
QUENZA_EXPORT quenza_edge_t *quenza_edge_construct(void);
QUENZA_EXPORT int quenza_edge_destruct(quenza_edge_t *edge);
// The new link takes the link counter's value, which nothing resets.
QUENZA_EXPORT quenza_physical_link_t *quenza_physical_link_construct(void);
QUENZA_EXPORT int quenza_physical_link_destruct(quenza_physical_link_t *link);
QUENZA_EXPORT quenza_path_t *quenza_path_construct(void);
QUENZA_EXPORT int quenza_path_destruct(quenza_path_t *path);

// Sets the edge id counter back to 0.
QUENZA_EXPORT void quenza_edge_reset_uid(void);

// Appends `merged`'s links and partition numbers to `into`'s and adds its
// bandwidth. With `keep_as_subedge` non-zero, `into` also takes ownership of
// `merged` as a sub-edge (the caller must have released it from its table).
// -1 when either edge is NULL; nothing changes then.
QUENZA_EXPORT int quenza_edge_merge(quenza_edge_t *into, quenza_edge_t *merged,
                                    int keep_as_subedge);

// 1 when the record's partition list holds `partition`, else 0.
QUENZA_EXPORT int quenza_edge_is_in_partition(quenza_edge_t *edge, int partition);
QUENZA_EXPORT int quenza_node_is_in_partition(quenza_node_t *node, int partition);

// Renderings for people. The node and link texts are malloc'd (caller frees;
// NULL when out of memory); the edge text is a constant.
QUENZA_EXPORT const char *quenza_edge_pretty_print(quenza_edge_t *edge);
QUENZA_EXPORT char *quenza_node_pretty_print(quenza_node_t *node);
QUENZA_EXPORT char *quenza_link_pretty_print(quenza_physical_link_t *link);

// ---------------------------------------------------------------------------
// Lines and fields

// Reads one line into the caller's getline buffer (start with NULL and 0) and
// removes its '\n' (a '\r' before it stays). Returns the stored length, or -1
// at end of file or on a read error.
QUENZA_EXPORT ssize_t quenza_line_get(char **line, size_t *size, FILE *stream);

// Cuts the next field off the line at `cursor`, writing NUL over the
// separator. Returns the field (possibly empty), or NULL once the line is used
// up, which also leaves the cursor NULL.
QUENZA_EXPORT char *quenza_line_get_next_token(char **cursor, char separator);

// ---------------------------------------------------------------------------
// Topology

// Reads the topology file at `path` (a malloc'd string). On success the
// topology owns `path`; on failure (NULL, with a line on standard error) it
// stays the caller's. A file that cannot be opened ends the process.
QUENZA_EXPORT quenza_topology_t *quenza_topology_construct(char *path);

// Frees the topology with all it owns. -1 (with a line) for NULL.
QUENZA_EXPORT int quenza_topology_destruct(quenza_topology_t *topology);

// The number of the first partition named `name`; -1 for a NULL name, -2
// when no partition has it.
QUENZA_EXPORT int quenza_topology_find_partition_idx(quenza_topology_t *topology,
                                                     const char *name);

// strcmp of the two edges' destination ids; both must have a destination.
QUENZA_EXPORT int quenza_edge_compare_dest(const quenza_edge_t *a, const quenza_edge_t *b);

// Gives every edge its reverse edge. 0, or -1 when some edge has none.
QUENZA_EXPORT int quenza_topology_find_reverse_edges(quenza_topology_t *topology);

// Folds every group of non-host nodes with identical destination lists into a
// virtual node; tells each group on standard output. 0, or -1 when an edge it
// needs is missing.
QUENZA_EXPORT int quenza_topology_merge_similar_nodes(quenza_topology_t *topology);

// Writes "virtual%d" with the naming counter into `id`, then advances the
// counter. Always 0.
QUENZA_EXPORT int quenza_node_make_virtual_id(std::string *id);

// ---------------------------------------------------------------------------
// Hardware topologies

// Attaches to nodes the hwloc topology of their host, read from the
// topology's hardware directory: "<host>.diff.xml" names a reference topology,
// else "<host>.xml" is its own. Each reference is loaded once. `count` 0 takes
// every node of `nodes` (pass NULL); a positive count the first `count` nodes
// of `nodes_list`. Switches are skipped. Notes go to standard output, hwloc
// failures to standard error. 0, or -1 without a usable hardware directory or
// when hwloc fails to set up or load a reference.
QUENZA_EXPORT int quenza_topology_load_hwloc(quenza_topology_t *topology, int count,
                                             quenza_node_t **nodes_list);

}  // extern "C"

// ---------------------------------------------------------------------------
// Communication matrices

extern "C" {

// Reads the communication-matrix file at `path`: one row per line, values
// separated by single blanks (a leading, doubled or trailing blank ends a
// line's values), each read with atof; the first line's values give the order
// n, and the file must hold exactly n lines of n values. Negative values are
// kept, each with a warning on standard error.
//
// 0 on success: *n is the order and *comm_mat n row pointers into one block
// of n x n doubles, row after row. Both come from malloc and are the caller's:
// free((*comm_mat)[0]), then free(*comm_mat).
// -1 on failure. A file that cannot be opened gives a perror line and leaves
// *n and *comm_mat untouched; any later failure sets *n to 0 and *comm_mat to
// NULL, after a line on standard error unless the first line has no value.
// An order above 46340, whose n x n no longer fits in an int, is refused.
QUENZA_EXPORT int quenza_build_comm_mat(const char *path, int *n, double ***comm_mat);

}  // extern "C"
