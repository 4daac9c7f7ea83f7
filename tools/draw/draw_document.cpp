#include "draw_document.h"

#include <optional>
#include <vector>

#include "json_writer.h"

namespace quenza::draw {
namespace {

using json::json_array_add;
using json::json_array_new;
using json::json_dict_add;
using json::json_dict_new;
using json::json_int_new;
using json::json_string_new;
using json::json_value_t;
using json::Value;

// A text the record may lack; the document writes an absent one as (null).
Value optional_text(const std::optional<std::string> &text) {
  return text ? json_string_new(*text) : json_string_new(static_cast<const char *>(nullptr));
}

// Records the reader always links up; should one not be, its place says so.
Value node_id(const quenza_node_t *node) {
  return node ? json_string_new(node->physical_id)
              : json_string_new(static_cast<const char *>(nullptr));
}
template <typename Record>
Value record_id(const Record *record) {
  return record ? json_int_new(record->id) : json::json_null_new();
}

Value int_array(const std::vector<int32_t> &numbers) {
  Value array = json_array_new();
  for (int32_t n : numbers) json_array_add(*array, json_int_new(n));
  return array;
}

Value link_ids(const std::vector<quenza_physical_link_t *> &links) {
  Value array = json_array_new();
  for (const quenza_physical_link_t *link : links) json_array_add(*array, record_id(link));
  return array;
}

void add_texts(const std::vector<std::string> &texts, json_value_t &array) {
  for (const std::string &text : texts) json_array_add(array, json_string_new(text));
}

const char *type_name(quenza_node_type_t type) {
  if (type == QUENZA_NODE_HOST) return "host";
  if (type == QUENZA_NODE_SWITCH) return "switch";
  return "unknown";
}

Value description(const quenza_node_t &node) {
  if (!node.description) return optional_text(node.description);
  return json_string_new(draw_strip_quotes(*node.description));
}

int draw_add_edge(const quenza_edge_t &edge, json_value_t &edges) {
  Value object = json_dict_new();
  json_dict_add(*object, "id", json_int_new(edge.id));
  json_dict_add(*object, "from", node_id(edge.node));
  json_dict_add(*object, "to", node_id(edge.dest));
  json_dict_add(*object, "gbits", json::json_float_new(edge.gbits));
  json_dict_add(*object, "reverse", record_id(edge.reverse));
  json_dict_add(*object, "links", link_ids(edge.physical_links));
  json_dict_add(*object, "part", int_array(edge.partitions));
  Value subedges = json_array_new();
  for (const auto &subedge : edge.subedges) {
    json_array_add(*subedges, json_int_new(subedge->id));
    draw_add_edge(*subedge, edges);
  }
  json_dict_add(*object, "subedges", std::move(subedges));
  json_array_add(edges, std::move(object));
  return 0;
}

int draw_add_node(const quenza_node_t &node, json_value_t &nodes, json_value_t &edges, int merged) {
  Value object = json_dict_new();
  json_dict_add(*object, "id", json_string_new(node.physical_id));
  json_dict_add(*object, "desc", description(node));
  json_dict_add(*object, "hostname", optional_text(node.hostname));
  json_dict_add(*object, "topo", json_int_new(node.hwloc_topo_idx));
  json_dict_add(*object, "merged", json_int_new(merged));
  Value sub = json_array_new();
  for (const auto &member : node.subnodes) {
    draw_add_node(*member, nodes, edges, 1);
    json_array_add(*sub, json_string_new(member->physical_id));
  }
  json_dict_add(*object, "sub", std::move(sub));
  Value edge_ids = json_array_new();
  for (const quenza_edge_t *edge : node.edges) {
    json_array_add(*edge_ids, json_int_new(edge->id));
    draw_add_edge(*edge, edges);
  }
  json_dict_add(*object, "edges", std::move(edge_ids));
  json_dict_add(*object, "part", int_array(node.partitions));
  json_dict_add(*object, "type", json_string_new(type_name(node.type)));
  json_array_add(nodes, std::move(object));
  return 0;
}

int draw_add_link(const quenza_physical_link_t &link, json_value_t &links) {
  Value object = json_dict_new();
  json_dict_add(*object, "id", json_int_new(link.id));
  json_dict_add(*object, "from", node_id(link.src));
  json_dict_add(*object, "src_port", json_int_new(link.ports[0]));
  json_dict_add(*object, "to", node_id(link.dest));
  json_dict_add(*object, "dst_port", json_int_new(link.ports[1]));
  json_dict_add(*object, "width", optional_text(link.width));
  json_dict_add(*object, "speed", optional_text(link.speed));
  json_dict_add(*object, "gbits", json::json_float_new(link.gbits));
  json_dict_add(*object, "reverse", json_int_new(link.reverse_id));
  json_dict_add(*object, "part", int_array(link.partitions));
  json_array_add(links, std::move(object));
  return 0;
}

int draw_add_node_paths(const quenza_node_t &node, json_value_t &paths) {
  Value node_paths = json_array_new();
  for (const quenza_path_t *path : node.paths) {
    Value object = json_dict_new();
    json_dict_add(*object, "id", json_string_new(path->dest_id));
    // A link number that the topology does not hold shows as null.
    json_dict_add(*object, "links", link_ids(path->links));
    json_array_add(*node_paths, std::move(object));
  }
  Value entry = json_dict_new();
  json_dict_add(*entry, "id", json_string_new(node.physical_id));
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

std::string_view draw_strip_quotes(std::string_view description) {
  if (description.empty() || description[0] != '\'') return description;
  if (description.size() == 1) return {};
  return description.substr(1, description.size() - 2);
}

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
  json_dict_add(*document, "type", json_string_new("tree"));
  json_dict_add(*document, "nodes", std::move(nodes));
  json_dict_add(*document, "edges", std::move(edges));
  json_dict_add(*document, "links", std::move(links));
  json_dict_add(*document, "paths", std::move(paths));
  json_dict_add(*document, "partitions", std::move(partitions));
  json_dict_add(*document, "hwloctopos", std::move(hwloc_topos));
  json::json_value_print(out, *document);
  return 0;
}

}  // namespace quenza::draw
