/*
 * Turns a topology into the one-line JSON drawing document and prints it. draw_write_document
 * walks the top-level nodes once, and draw_add_node fills the shared nodes and edges arrays
 * together. Each node first recurses into its members, marked merged 1, then writes its own edges,
 * and draw_add_edge writes an edge's sub-edges before the edge itself. Links, per-node paths,
 * partition names and hardware-topology names then go into their own arrays, and all are moved
 * into one object and printed. Absent texts become "(null)"; absent link or edge pointers become
 * JSON null.
 */
#include "draw_document.h"

#include <optional>
#include <vector>

#include "json_writer.h"

namespace quenza::draw {
namespace {

using json::json_array_add;
using json::json_array_add_int;
using json::json_array_new;
using json::json_dict_add;
using json::json_dict_add_float;
using json::json_dict_add_int;
using json::json_dict_add_string;
using json::json_dict_new;
using json::json_value_t;
using json::Value;

// Scalars go straight into their container's text (the writer's shortcuts):
// a document has millions of them.

// A text the record may lack; the document writes an absent one as (null).
void add_text(json_value_t &object, std::string_view key, const std::string *text) {
  if (text) {
    json_dict_add_string(object, key, std::string_view(*text));
  } else {
    // The cast picks the const char* overload, which writes a null pointer as "(null)"; a
    // std::string_view cannot be built from a null pointer.
    json_dict_add_string(object, key, static_cast<const char *>(nullptr));
  }
}
// The pointer points into `text`, so it must not outlive the optional it came from.
const std::string *optional_text(const std::optional<std::string> &text) {
  return text ? &*text : nullptr;
}

// Records the reader always links up; should one not be, its place says so.
const std::string *node_id(const quenza_node_t *node) {
  // An endpoint that is not set gives a null text, so "from" or "to" reads "(null)".
  return node ? &node->physical_id : nullptr;
}

// Unlike texts, a missing link becomes JSON null in place, so a path's links keep their positions,
// as in [1,null].
void add_link_id(json_value_t &array, const quenza_physical_link_t *link) {
  if (link) {
    json_array_add_int(array, link->id);
  } else {
    json_array_add(array, json::json_null_new());
  }
}
// A missing reverse edge gives "reverse":null; a present one is written by its id alone.
void add_edge_id(json_value_t &dict, std::string_view key, const quenza_edge_t *edge) {
  if (edge) {
    json_dict_add_int(dict, key, edge->id);
  } else {
    json_dict_add(dict, key, json::json_null_new());
  }
}

Value int_array(const std::vector<int32_t> &numbers) {
  Value array = json_array_new();
  for (int32_t n : numbers) json_array_add_int(*array, n);
  return array;
}

Value link_ids(const std::vector<quenza_physical_link_t *> &links) {
  Value array = json_array_new();
  for (const quenza_physical_link_t *link : links) add_link_id(*array, link);
  return array;
}

void add_texts(const std::vector<std::string> &texts, json_value_t &array) {
  for (const std::string &text : texts) json::json_array_add_string(array, text);
}

// Any other value, such as 7 in the tests, is written "unknown".
const char *type_name(quenza_node_type_t type) {
  if (type == QUENZA_NODE_HOST) return "host";
  if (type == QUENZA_NODE_SWITCH) return "switch";
  return "unknown";
}

// Only a present description is stripped: "'h1 box'" becomes "h1 box", while "x'" or "virtual0"
// pass through unchanged.
void add_description(const quenza_node_t &node, json_value_t &object) {
  if (!node.description) {
    add_text(object, "desc", nullptr);
  } else {
    json_dict_add_string(object, "desc", draw_strip_quotes(*node.description));
  }
}

// Each sub-edge is listed by id and also written in full, recursively, into the shared edges array
// before this edge is appended, so edges 0 and 1 precede edge 5 in the test. Always returns 0.
int draw_add_edge(const quenza_edge_t &edge, json_value_t &edges) {
  Value object = json_dict_new();
  json_dict_add_int(*object, "id", edge.id);
  add_text(*object, "from", node_id(edge.node));
  add_text(*object, "to", node_id(edge.dest));
  json_dict_add_float(*object, "gbits", edge.gbits);
  add_edge_id(*object, "reverse", edge.reverse);
  json_dict_add(*object, "links", link_ids(edge.physical_links));
  json_dict_add(*object, "part", int_array(edge.partitions));
  Value subedges = json_array_new();
  for (const auto &subedge : edge.subedges) {
    json_array_add_int(*subedges, subedge->id);
    draw_add_edge(*subedge, edges);
  }
  json_dict_add(*object, "subedges", std::move(subedges));
  json_array_add(edges, std::move(object));
  return 0;
}

// `merged` is 0 for top-level nodes and 1 for members reached through subnodes. Members are
// written before this node is appended, and their edges before this node's edges. "topo" and
// "part" are indexes copied unchanged. Always returns 0.
int draw_add_node(const quenza_node_t &node, json_value_t &nodes, json_value_t &edges, int merged) {
  Value object = json_dict_new();
  json_dict_add_string(*object, "id", node.physical_id);
  add_description(node, *object);
  add_text(*object, "hostname", optional_text(node.hostname));
  json_dict_add_int(*object, "topo", node.hwloc_topo_idx);
  json_dict_add_int(*object, "merged", merged);
  Value sub = json_array_new();
  for (const auto &member : node.subnodes) {
    draw_add_node(*member, nodes, edges, 1);
    json::json_array_add_string(*sub, member->physical_id);
  }
  json_dict_add(*object, "sub", std::move(sub));
  Value edge_ids = json_array_new();
  for (const quenza_edge_t *edge : node.edges) {
    json_array_add_int(*edge_ids, edge->id);
    draw_add_edge(*edge, edges);
  }
  json_dict_add(*object, "edges", std::move(edge_ids));
  json_dict_add(*object, "part", int_array(node.partitions));
  json_dict_add_string(*object, "type", type_name(node.type));
  json_array_add(nodes, std::move(object));
  return 0;
}

// "reverse" is the stored reverse_id number, not a pointer lookup, so it is always an integer.
int draw_add_link(const quenza_physical_link_t &link, json_value_t &links) {
  Value object = json_dict_new();
  json_dict_add_int(*object, "id", link.id);
  add_text(*object, "from", node_id(link.src));
  json_dict_add_int(*object, "src_port", link.ports[0]);
  add_text(*object, "to", node_id(link.dest));
  json_dict_add_int(*object, "dst_port", link.ports[1]);
  add_text(*object, "width", optional_text(link.width));
  add_text(*object, "speed", optional_text(link.speed));
  json_dict_add_float(*object, "gbits", link.gbits);
  json_dict_add_int(*object, "reverse", link.reverse_id);
  json_dict_add(*object, "part", int_array(link.partitions));
  json_array_add(links, std::move(object));
  return 0;
}

// The caller passes only top-level nodes, so members such as the test's s1 get no "paths" entry.
int draw_add_node_paths(const quenza_node_t &node, json_value_t &paths) {
  Value node_paths = json_array_new();
  for (const quenza_path_t *path : node.paths) {
    Value object = json_dict_new();
    json_dict_add_string(*object, "id", path->dest_id);
    // A link number that the topology does not hold shows as null.
    json_dict_add(*object, "links", link_ids(path->links));
    json_array_add(*node_paths, std::move(object));
  }
  Value entry = json_dict_new();
  json_dict_add_string(*entry, "id", node.physical_id);
  json_dict_add(*entry, "paths", std::move(node_paths));
  json_array_add(paths, std::move(entry));
  return 0;
}

int draw_add_partitions(const quenza_topology_t &topology, json_value_t &array) {
  add_texts(topology.partitions, array);
  return 0;
}

int draw_add_hwloc_topos(const quenza_topology_t &topology, json_value_t &array) {
  add_texts(topology.hwloc_topo_names, array);
  return 0;
}

}  // namespace

// Only the first character decides: "'core switch'" (13 characters) gives substr(1, 11), "core
// switch"; a lone "'" gives an empty view. The result points into `description`.
std::string_view draw_strip_quotes(std::string_view description) {
  if (description.empty() || description[0] != '\'') return description;
  if (description.size() == 1) return {};
  return description.substr(1, description.size() - 2);
}

// Nodes and edges must be filled by the same walk, because draw_add_node writes into both. Returns
// what json_value_print returns: 0, or -1 on a failed write.
int draw_write_document(const quenza_topology_t &topology, std::FILE *out) {
  Value nodes = json_array_new();
  Value edges = json_array_new();
  for (const quenza_node_t *node : topology.nodes) draw_add_node(*node, *nodes, *edges, 0);
  Value links = json_array_new();
  for (const quenza_physical_link_t *link : topology.physical_links) draw_add_link(*link, *links);
  Value paths = json_array_new();
  for (const quenza_node_t *node : topology.nodes) draw_add_node_paths(*node, *paths);
  Value partitions = json_array_new();
  draw_add_partitions(topology, *partitions);
  Value hwloc_topos = json_array_new();
  draw_add_hwloc_topos(topology, *hwloc_topos);

  Value document = json_dict_new();
  json_dict_add_string(*document, "type", "tree");
  json_dict_add(*document, "nodes", std::move(nodes));
  json_dict_add(*document, "edges", std::move(edges));
  json_dict_add(*document, "links", std::move(links));
  json_dict_add(*document, "paths", std::move(paths));
  json_dict_add(*document, "partitions", std::move(partitions));
  json_dict_add(*document, "hwloctopos", std::move(hwloc_topos));
  return json::json_value_print(out, *document);
}

}  // namespace quenza::draw
