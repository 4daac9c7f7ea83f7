// Nodes, edges and paths: construction, destruction, partition tests and the
// merging of one edge into another.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "optional_text.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace {

// Process-wide: edges of several topologies are numbered on across them unless
// the caller resets the counter.
int32_t next_edge_id = 0;

bool holds(const std::vector<int32_t> &partitions, int partition) {
  for (int32_t p : partitions)
    if (p == partition) return true;
  return false;
}

// Appends `from` to `to`; an edge merged into itself doubles its lists, so
// the list is copied first when both are one. Merging is done once per edge
// of every twin, so the usual case copies nothing twice.
template <typename T>
void append_to(std::vector<T> &to, const std::vector<T> &from) {
  if (&to == &from) {
    std::vector<T> copy = from;
    to.insert(to.end(), copy.begin(), copy.end());
    return;
  }
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

quenza_edge_t::quenza_edge_t() : id(next_edge_id++) {}

extern "C" {

quenza_node_t *quenza_node_construct(void) { return new (std::nothrow) quenza_node_t; }

int quenza_node_destruct(quenza_node_t *node) {
  delete node;
  return 0;
}

quenza_edge_t *quenza_edge_construct(void) { return new (std::nothrow) quenza_edge_t; }

int quenza_edge_destruct(quenza_edge_t *edge) {
  delete edge;
  return 0;
}

quenza_path_t *quenza_path_construct(void) { return new (std::nothrow) quenza_path_t; }

int quenza_path_destruct(quenza_path_t *path) {
  delete path;
  return 0;
}

void quenza_edge_reset_uid(void) { next_edge_id = 0; }

int quenza_edge_merge(quenza_edge_t *into, quenza_edge_t *merged, int keep_as_subedge) {
  if (!into || !merged) return -1;
  // An edge that owned itself would be freed twice.
  if (keep_as_subedge && into == merged) return -1;
  return quenza::exit_on_oom([&] {
    append_to(into->physical_links, merged->physical_links);
    into->gbits += merged->gbits;
    append_to(into->partitions, merged->partitions);
    if (keep_as_subedge) into->subedges.emplace_back(merged);
    return 0;
  });
}

int quenza_edge_is_in_partition(quenza_edge_t *edge, int partition) {
  return holds(edge->partitions, partition) ? 1 : 0;
}

int quenza_node_is_in_partition(quenza_node_t *node, int partition) {
  return holds(node->partitions, partition) ? 1 : 0;
}

const char *quenza_edge_pretty_print(quenza_edge_t *) { return "TODO"; }

char *quenza_node_pretty_print(quenza_node_t *node) {
  char *text = nullptr;
  if (asprintf(&text, " [%23s]/[%d] -- %s (%d links)", node->physical_id.c_str(), node->logical_id,
               quenza::text_or_null(node->description),
               static_cast<int>(node->physical_links.size())) < 0)
    return nullptr;
  return text;
}

}  // extern "C"
