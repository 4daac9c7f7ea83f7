/*
 * Checks draw_write_document's exact output, checks that its text stays valid JSON, and checks
 * draw_strip_quotes on edge cases. document_of captures the printed text through a memory stream.
 * Graph builds topologies by hand: it resets the edge id counter and makes nodes with quoted
 * descriptions. Its links take their ports and reverse numbers from the link number. The tests
 * pair and merge edges, then compare the output with literal text or parse it with nlohmann::json.
 */
#include "draw_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quenza::draw {
namespace {

// open_memstream updates buffer and size only when the stream is flushed or closed, so fclose must
// come before they are read; the buffer is then the caller's to free.
std::string document_of(const quenza_topology_t &topology) {
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  EXPECT_EQ(draw_write_document(topology, out), 0);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// A graph put together by hand, in the state the reader and the merging
// leave one in.
class Graph {
 public:
  // The expected text relies on edges being numbered from 0 in construction order, as the test's
  // "edge N" comments show.
  Graph() { quenza_edge_reset_uid(); }

  // The description is the id plus " box" in single quotes, so the document shows it stripped:
  // "'h1 box'" is written "h1 box".
  static std::unique_ptr<quenza_node_t> make_node(const std::string &id, quenza_node_type_t type,
                                                  std::optional<std::string> host) {
    std::unique_ptr<quenza_node_t> node(quenza_node_construct());
    node->physical_id = id;
    node->type = type;
    node->description = "'" + id + " box'";
    node->hostname = std::move(host);
    return node;
  }
  // The id is copied first because the same call moves the node, and the order in which arguments
  // are evaluated is unspecified.
  quenza_node_t *add(std::unique_ptr<quenza_node_t> node) {
    std::string id = node->physical_id;
    return topology.nodes.append(id, std::move(node));
  }
  // Ports are id*10 and id*10+1, and the reverse pairs each odd number with the next even one:
  // link 1 gets ports 10, 11 and reverse 2, link 2 gets 20, 21 and reverse 1. The link is also
  // recorded on its source node.
  quenza_physical_link_t *link(int32_t id, quenza_node_t *src, quenza_node_t *dest) {
    std::unique_ptr<quenza_physical_link_t> link(quenza_physical_link_construct());
    link->id = id;
    link->src = src;
    link->dest = dest;
    link->ports[0] = id * 10;
    link->ports[1] = id * 10 + 1;
    link->width = "4x";
    link->speed = "HDR";
    link->gbits = 50;
    link->reverse_id = id % 2 ? id + 1 : id - 1;
    link->partitions = {0};
    link->description = "cable";
    src->physical_links.push_back(link.get());
    return topology.physical_links.append(id, std::move(link));
  }
  static std::unique_ptr<quenza_edge_t> make_edge(quenza_node_t *from, quenza_node_t *to,
                                                  quenza_physical_link_t *link) {
    std::unique_ptr<quenza_edge_t> edge(quenza_edge_construct());
    edge->node = from;
    edge->dest = to;
    if (link) {
      edge->physical_links.push_back(link);
      edge->gbits = link->gbits;
    }
    edge->partitions = {0};
    return edge;
  }
  // The edge is stored on its source node, keyed by its destination; the ends are read before the
  // move for the same reason as for nodes.
  static quenza_edge_t *add(std::unique_ptr<quenza_edge_t> edge) {
    quenza_node_t *from = edge->node;
    quenza_node_t *to = edge->dest;
    return from->edges.append(to, std::move(edge));
  }
  static void pair(quenza_edge_t *a, quenza_edge_t *b) {
    a->reverse = b;
    b->reverse = a;
  }

  quenza_topology_t topology;
};

// A host h1 cabled to twin switches s1 and s2, merged into virtual0; h2 has
// no cable at all.
TEST(DrawDocumentTest, VirtualNodeAndItsMembersAreDrawnWhole) {
  Graph g;
  g.topology.partitions = {"all", "gpu"};
  g.topology.hwloc_topo_names = {"ref"};
  quenza_node_t *h1 = g.add(Graph::make_node("h1", QUENZA_NODE_HOST, "host1"));
  // Only h1 sets partitions and a hardware topology; h2 and the switches expect "part":[] and
  // "topo":-1.
  h1->partitions = {0, 1};
  h1->hwloc_topo_idx = 0;
  quenza_node_t *h2 = g.add(Graph::make_node("h2", QUENZA_NODE_HOST, ""));
  // This text does not start with a quote, so it is written unchanged.
  h2->description = "x'";
  auto s1 = Graph::make_node("s1", QUENZA_NODE_SWITCH, "");
  auto s2 = Graph::make_node("s2", QUENZA_NODE_SWITCH, "");
  // The switches never join topology.nodes: they reach the document only as members of virtual0,
  // hence "merged":1.
  quenza_physical_link_t *l1 = g.link(1, h1, s1.get());
  quenza_physical_link_t *l2 = g.link(2, s1.get(), h1);
  quenza_physical_link_t *l3 = g.link(3, h1, s2.get());
  quenza_physical_link_t *l4 = g.link(4, s2.get(), h1);
  // r1 and r2 are not stored on h1, so they reach the document only as sub-edges of edge 5.
  auto r1 = Graph::make_edge(h1, s1.get(), l1);                        // edge 0
  auto r2 = Graph::make_edge(h1, s2.get(), l3);                        // edge 1
  quenza_edge_t *e1 = Graph::add(Graph::make_edge(s1.get(), h1, l2));  // edge 2
  quenza_edge_t *e2 = Graph::add(Graph::make_edge(s2.get(), h1, l4));  // edge 3
  Graph::pair(r1.get(), e1);
  Graph::pair(r2.get(), e2);

  auto virt = std::unique_ptr<quenza_node_t>(quenza_node_construct());
  virt->physical_id = "virtual0";
  virt->type = QUENZA_NODE_SWITCH;
  virt->description = "virtual0";
  auto out = Graph::make_edge(virt.get(), h1, nullptr);  // edge 4
  auto in = Graph::make_edge(h1, virt.get(), nullptr);   // edge 5
  Graph::pair(out.get(), in.get());
  // With their own partitions cleared, the virtual edges' "part":[0,0] in the expected text comes
  // from the merged edges.
  out->partitions.clear();
  in->partitions.clear();
  // out takes e1 and e2 with flag 0, and in takes r1 and r2 with flag 1. The expected text lists
  // sub-edges only for edge 5, and shows each virtual edge with 100 gbits and two links.
  for (quenza_edge_t *member : {e1, e2}) quenza_edge_merge(out.get(), member, 0);
  quenza_edge_merge(in.get(), r1.release(), 1);
  quenza_edge_merge(in.get(), r2.release(), 1);
  virt->subnodes.push_back(std::move(s1));
  virt->subnodes.push_back(std::move(s2));
  Graph::add(std::move(out));
  Graph::add(std::move(in));
  // virtual0 is the last top-level node, and its members' entries come just before its own.
  g.add(std::move(virt));

  auto path = std::unique_ptr<quenza_path_t>(quenza_path_construct());
  path->dest_id = "h2";
  path->links = {l1, nullptr};  // the second link number named no link
  h1->paths.append("h2", std::move(path));

  const std::string link_tail = R"("width":"4x","speed":"HDR","gbits":50.000000,)";
  // The edges follow the walk: h1's edge 5 after its sub-edges 0 and 1, then virtual0's members'
  // edges 2 and 3, then its own edge 4. Paths list only the three top-level nodes.
  EXPECT_EQ(
      document_of(g.topology),
      std::string(R"({"type":"tree","nodes":[)") +
          R"({"id":"h1","desc":"h1 box","hostname":"host1","topo":0,"merged":0,"sub":[],)"
          R"("edges":[5],"part":[0,1],"type":"host"},)"
          R"({"id":"h2","desc":"x'","hostname":"","topo":-1,"merged":0,"sub":[],)"
          R"("edges":[],"part":[],"type":"host"},)"
          R"({"id":"s1","desc":"s1 box","hostname":"","topo":-1,"merged":1,"sub":[],)"
          R"("edges":[2],"part":[],"type":"switch"},)"
          R"({"id":"s2","desc":"s2 box","hostname":"","topo":-1,"merged":1,"sub":[],)"
          R"("edges":[3],"part":[],"type":"switch"},)"
          R"j({"id":"virtual0","desc":"virtual0","hostname":"(null)","topo":-1,"merged":0,)j"
          R"("sub":["s1","s2"],"edges":[4],"part":[],"type":"switch"}],)"
          R"("edges":[)"
          R"({"id":0,"from":"h1","to":"s1","gbits":50.000000,"reverse":2,"links":[1],"part":[0],)"
          R"("subedges":[]},)"
          R"({"id":1,"from":"h1","to":"s2","gbits":50.000000,"reverse":3,"links":[3],"part":[0],)"
          R"("subedges":[]},)"
          R"({"id":5,"from":"h1","to":"virtual0","gbits":100.000000,"reverse":4,"links":[1,3],)"
          R"("part":[0,0],"subedges":[0,1]},)"
          R"({"id":2,"from":"s1","to":"h1","gbits":50.000000,"reverse":0,"links":[2],"part":[0],)"
          R"("subedges":[]},)"
          R"({"id":3,"from":"s2","to":"h1","gbits":50.000000,"reverse":1,"links":[4],"part":[0],)"
          R"("subedges":[]},)"
          R"({"id":4,"from":"virtual0","to":"h1","gbits":100.000000,"reverse":5,"links":[2,4],)"
          R"("part":[0,0],"subedges":[]}],)"
          R"("links":[)"
          R"({"id":1,"from":"h1","src_port":10,"to":"s1","dst_port":11,)" +
          link_tail +
          R"("reverse":2,"part":[0]},)"
          R"({"id":2,"from":"s1","src_port":20,"to":"h1","dst_port":21,)" +
          link_tail +
          R"("reverse":1,"part":[0]},)"
          R"({"id":3,"from":"h1","src_port":30,"to":"s2","dst_port":31,)" +
          link_tail +
          R"("reverse":4,"part":[0]},)"
          R"({"id":4,"from":"s2","src_port":40,"to":"h1","dst_port":41,)" +
          link_tail +
          R"("reverse":3,"part":[0]}],)"
          R"("paths":[{"id":"h1","paths":[{"id":"h2","links":[1,null]}]},)"
          R"({"id":"h2","paths":[]},{"id":"virtual0","paths":[]}],)"
          R"("partitions":["all","gpu"],"hwloctopos":["ref"]})");
}

TEST(DrawDocumentTest, EmptyTopologyGivesEmptyArrays) {
  // Every array still appears, empty, in the fixed key order.
  quenza_topology_t topology;
  EXPECT_EQ(document_of(topology), R"({"type":"tree","nodes":[],"edges":[],"links":[],"paths":[],)"
                                   R"("partitions":[],"hwloctopos":[]})");
}

// Texts come from files that anyone may write: the document stays JSON.
TEST(DrawDocumentTest, TextsWithQuotesAndControlsStayValidJson) {
  Graph g;
  g.topology.partitions = {"a\"b", "tab\there"};
  // Type 7 matches neither host nor switch, so the document writes "unknown".
  auto node = Graph::make_node("n\\1", 7, "host\"x\"\r");
  // The leading quote makes the first and last characters go, leaving say "hi" and a trailing
  // backslash, which must be escaped.
  node->description = "'say \"hi\"\\'";
  quenza_node_t *n = g.add(std::move(node));
  quenza_physical_link_t *link = g.link(1, n, n);
  link->width = std::nullopt;
  link->speed = "\x01";
  link->gbits = std::numeric_limits<float>::infinity();

  // Parsing with a separate library shows every escape is valid JSON and reads back to the
  // original bytes.
  nlohmann::json doc = nlohmann::json::parse(document_of(g.topology));
  EXPECT_EQ(doc["nodes"][0]["id"], "n\\1");
  EXPECT_EQ(doc["nodes"][0]["desc"], "say \"hi\"\\");
  EXPECT_EQ(doc["nodes"][0]["hostname"], "host\"x\"\r");
  EXPECT_EQ(doc["nodes"][0]["type"], "unknown");
  EXPECT_EQ(doc["links"][0]["width"], "(null)");
  EXPECT_EQ(doc["links"][0]["speed"], "\x01");
  EXPECT_TRUE(doc["links"][0]["gbits"].is_null());
  EXPECT_EQ(doc["partitions"], nlohmann::json({"a\"b", "tab\there"}));
}

// "'abc" gives "ab" because the last character goes whatever it is; "x'" is kept because only the
// first character decides.
TEST(DrawDocumentTest, QuotedDescriptionsLoseTheirFirstAndLastCharacters) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"'core switch'", "core switch"},
      {"'abc", "ab"},
      {"'", ""},
      {"''", ""},
      {"x'", "x'"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case &c : cases) EXPECT_EQ(draw_strip_quotes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quenza::draw
