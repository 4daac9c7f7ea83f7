// The floors that the reader's figures are measured against: what any reader
// of the topology format must at least do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenza::bench {

// Every node, edge, physical link and path of a topology file in flat arrays,
// texts copied into one block, node ids and link numbers found through one
// open-addressing table each. Offsets are into `texts`, `numbers` or `path_links`.
struct FlatTopology {
  struct Text {
    uint32_t at = 0, size = 0;
  };
  struct Span {
    uint32_t at = 0, size = 0;
  };
  struct Node {
    Text id, description, hostname;
    int32_t logical_id, type;
    Span partitions;
  };
  struct Edge {
    int32_t node, dest;
    float gbits;
    Span partitions;
    Span links;  // into `links`
  };
  struct Link {
    int32_t id, ports[2], reverse_id, src, dest;
    float gbits;
    Text width, speed, description;
    Span partitions;
  };
  struct Path {
    int32_t node;
    Text dest_id;
    Span links;  // into `path_links`: link indexes, -1 for none
  };

  std::string texts;
  std::vector<int32_t> numbers;  // partition lists
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::vector<Link> links;
  std::vector<Path> paths;
  std::vector<int32_t> path_links;
  std::vector<Text> partitions;
};

// The parse-and-store pass; false when the file cannot be read as a topology.
bool read_flat(const std::string &path, FlatTopology &out);

// Reads the file line by line with one buffer and cuts every line into its
// fields in place; returns the number of fields.
std::size_t read_and_split(const std::string &path);

}  // namespace quenza::bench
