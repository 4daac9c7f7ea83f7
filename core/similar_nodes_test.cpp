#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quenza.h"
#include "test_fabric.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenza::test::Fabric;

// The number the next virtual node will get. Asking costs one number: the
// counter belongs to the whole process and is never reset.
int next_virtual_number() {
  std::string probe;
  EXPECT_EQ(quenza_node_make_virtual_id(&probe), 0);
  return std::stoi(probe.substr(std::string("virtual").size())) + 1;
}

std::string virtual_name(int number) { return "virtual" + std::to_string(number); }

int32_t next_edge_id() {
  quenza_edge_t *probe = quenza_edge_construct();
  int32_t id = probe->id + 1;
  quenza_edge_destruct(probe);
  return id;
}

struct Outcome {
  int result;
  Captured streams;
};

// Pairs the edges, as the reader does first, then merges.
Outcome pair_and_merge(Fabric &f) {
  EXPECT_EQ(quenza_topology_find_reverse_edges(&f.topology()), 0);
  Outcome o{-2, {}};
  o.streams = capture([&] { o.result = quenza_topology_merge_similar_nodes(&f.topology()); });
  return o;
}

// `nodes` "H1:0 S1:1" adds host H1 and switch S1 (with descriptions "node H1",
// ...); `links` as Fabric::connect takes them. Edges end up sorted by
// destination, as the reader leaves them.
void build(Fabric &f, const std::string &nodes, const std::string &links) {
  std::istringstream in(nodes);
  for (std::string item; in >> item;) {
    size_t colon = item.find(':');
    f.node(item.substr(0, colon), std::stoi(item.substr(colon + 1)));
  }
  f.connect(links);
  f.sort_edges();
}

// The node table in order; a virtual node shows as its members in braces
// followed by its type, e.g. "H1 {S1 S2}:1".
std::string layout(const quenza_topology_t &t) {
  std::string out;
  for (quenza_node_t *node : t.nodes) {
    if (!out.empty()) out += ' ';
    if (node->subnodes.empty()) {
      out += node->physical_id;
      continue;
    }
    out += '{';
    for (const auto &member : node->subnodes)
      out += (out.back() == '{' ? "" : " ") + member->physical_id;
    out += "}:" + std::to_string(node->type);
  }
  return out;
}

std::vector<quenza_edge_t *> edges_of(const quenza_node_t *node) {
  std::vector<quenza_edge_t *> edges;
  for (quenza_edge_t *e : node->edges) edges.push_back(e);
  return edges;
}

std::vector<quenza_edge_t *> subedges_of(const quenza_edge_t *edge) {
  std::vector<quenza_edge_t *> out;
  for (const auto &s : edge->subedges) out.push_back(s.get());
  return out;
}

template <typename T>
std::vector<T> concat(std::vector<T> a, const std::vector<T> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Hosts H1, H2 and switches S1, S2, each switch joined to both hosts; every
// edge has its own bandwidth and partition so that sums and orders show.
TEST(SimilarNodes, OneGroupOfTwins) {
  Fabric f;
  quenza_node_t *h1 = f.node("H1", QUENZA_NODE_HOST, {0}, "h1");
  quenza_node_t *h2 = f.node("H2", QUENZA_NODE_HOST, {0}, "h2");
  quenza_node_t *s1 = f.node("S1", QUENZA_NODE_SWITCH, {0, 1}, "s1");
  quenza_node_t *s2 = f.node("S2", QUENZA_NODE_SWITCH, {0, 1});
  quenza_edge_t *s1h1 = f.edge(s1, h1, 10, {0}, 2);
  quenza_edge_t *s1h2 = f.edge(s1, h2, 20, {1});
  quenza_edge_t *s2h1 = f.edge(s2, h1, 30, {2});
  quenza_edge_t *s2h2 = f.edge(s2, h2, 40, {3});
  quenza_edge_t *h1s1 = f.edge(h1, s1, 1, {4});
  quenza_edge_t *h1s2 = f.edge(h1, s2, 2, {5}, 3);
  quenza_edge_t *h2s1 = f.edge(h2, s1, 3, {6});
  quenza_edge_t *h2s2 = f.edge(h2, s2, 4, {7});
  const auto h1_links = concat(h1s1->physical_links, h1s2->physical_links);
  const auto switch_links = concat(s1->physical_links, s2->physical_links);
  const int number = next_virtual_number();
  const int32_t first_id = next_edge_id();

  Outcome o = pair_and_merge(f);

  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.streams.out, "First node found: node S1 (S1)\n\t node found: node S2 (S2)\n");
  EXPECT_EQ(o.streams.err, "");
  quenza::test::expect_graph_invariants(f.topology());
  EXPECT_EQ(layout(f.topology()), "H1 H2 {S1 S2}:1");
  EXPECT_EQ(f.topology().nodes_by_hostname.find("s1"), s1);  // members stay listed

  quenza_node_t *v = f.at(virtual_name(number));
  EXPECT_EQ(v->description, virtual_name(number));
  EXPECT_EQ(v->hostname, std::nullopt);
  EXPECT_EQ(v->partitions, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(v->physical_links, switch_links);

  // The virtual node's edges follow S1's table; each carries both twins'.
  std::vector<quenza_edge_t *> out = edges_of(v);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->dest, h1);
  EXPECT_EQ(out[1]->dest, h2);
  EXPECT_EQ(out[0]->physical_links, concat(s1h1->physical_links, s2h1->physical_links));
  EXPECT_FLOAT_EQ(out[0]->gbits, 40);
  EXPECT_EQ(out[0]->partitions, (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(out[0]->subedges.empty());
  EXPECT_FLOAT_EQ(out[1]->gbits, 60);

  // Each host's edges to the twins became one edge to the virtual node.
  std::vector<quenza_edge_t *> in1 = edges_of(h1), in2 = edges_of(h2);
  ASSERT_EQ(in1.size(), 1u);
  ASSERT_EQ(in2.size(), 1u);
  EXPECT_EQ(in1[0]->reverse, out[0]);
  EXPECT_EQ(subedges_of(in1[0]), (std::vector<quenza_edge_t *>{h1s1, h1s2}));
  EXPECT_EQ(subedges_of(in2[0]), (std::vector<quenza_edge_t *>{h2s1, h2s2}));
  EXPECT_EQ(in1[0]->physical_links, h1_links);
  EXPECT_FLOAT_EQ(in1[0]->gbits, 3);
  EXPECT_EQ(in1[0]->partitions, (std::vector<int32_t>{4, 5}));

  EXPECT_EQ(out[0]->id, first_id);
  EXPECT_EQ(in1[0]->id, first_id + 1);
  EXPECT_EQ(out[1]->id, first_id + 2);
  EXPECT_EQ(in2[0]->id, first_id + 3);

  // The twins keep their tables, still paired with their former reverses.
  EXPECT_EQ(edges_of(s1), (std::vector<quenza_edge_t *>{s1h1, s1h2}));
  EXPECT_EQ(s1h1->reverse, h1s1);
  EXPECT_EQ(s2h2->reverse, h2s2);
}

TEST(SimilarNodes, WhichNodesAreMerged) {
  struct Case {
    const char *label;
    const char *nodes;  // id:type
    const char *links;
    const char *layout;
    const char *out;
  };
  const Case cases[] = {
      {"no twins: nothing changes", "H1:0 H2:0 S1:1 S2:1", "S1-H1 S2-H2", "H1 H2 S1 S2", ""},
      {"hosts are never merged", "H1:0 H2:0 S1:1", "S1-H1 S1-H2", "H1 H2 S1", ""},
      {"an unset type joins a switch and lends its type", "H1:0 U1:2 S1:1", "U1-H1 S1-H1",
       "H1 {U1 S1}:2", "First node found: node U1 (U1)\n\t node found: node S1 (S1)\n"},
      {"any other type joins a switch", "H1:0 S1:1 X1:7", "S1-H1 X1-H1", "H1 {S1 X1}:1",
       "First node found: node S1 (S1)\n\t node found: node X1 (X1)\n"},
      {"non-hosts without edges form one group", "S1:1 H1:0 U1:2 S2:1", "", "H1 {S1 U1 S2}:1",
       "First node found: node S1 (S1)\n\t node found: node U1 (U1)\n"
       "\t node found: node S2 (S2)\n"},
      {"three twins", "H1:0 H2:0 S1:1 S2:1 S3:1", "S1-H1 S1-H2 S2-H1 S2-H2 S3-H1 S3-H2",
       "H1 H2 {S1 S2 S3}:1",
       "First node found: node S1 (S1)\n\t node found: node S2 (S2)\n"
       "\t node found: node S3 (S3)\n"},
      {"groups in order of their first member", "H1:0 H2:0 S1:1 S2:1 S3:1 S4:1",
       "S1-H1 S2-H2 S3-H1 S4-H2", "H1 H2 {S1 S3}:1 {S2 S4}:1",
       "First node found: node S1 (S1)\n\t node found: node S3 (S3)\n"
       "First node found: node S2 (S2)\n\t node found: node S4 (S4)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fabric f;
    build(f, c.nodes, c.links);
    const int number = next_virtual_number();

    Outcome o = pair_and_merge(f);

    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(layout(f.topology()), c.layout);
    EXPECT_EQ(o.streams.out, c.out);
    EXPECT_EQ(o.streams.err, "");
    quenza::test::expect_graph_invariants(f.topology());
    // Virtual nodes are numbered in the order of their making, and the
    // counter moves only for them.
    int made = 0;
    for (quenza_node_t *node : f.topology().nodes) {
      if (node->subnodes.empty()) continue;
      EXPECT_EQ(node->physical_id, virtual_name(number + made++));
    }
    EXPECT_EQ(next_virtual_number(), number + made + 1);
  }
}

// S1 and S2 each joined to T1 and T2 only: both pairs are twins, and the two
// virtual nodes end up joined by one pair of edges.
TEST(SimilarNodes, TwoLevelsOfTwins) {
  Fabric f;
  build(f, "S1:1 S2:1 T1:1 T2:1", "");
  f.edge(f.at("S1"), f.at("T1"), 1);
  f.edge(f.at("S1"), f.at("T2"), 2);
  f.edge(f.at("S2"), f.at("T1"), 4);
  f.edge(f.at("S2"), f.at("T2"), 8);
  f.edge(f.at("T1"), f.at("S1"), 16);
  f.edge(f.at("T1"), f.at("S2"), 32);
  f.edge(f.at("T2"), f.at("S1"), 64);
  f.edge(f.at("T2"), f.at("S2"), 128);
  const int number = next_virtual_number();
  const int32_t first_id = next_edge_id();

  Outcome o = pair_and_merge(f);

  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.streams.out,
            "First node found: node S1 (S1)\n\t node found: node S2 (S2)\n"
            "First node found: node T1 (T1)\n\t node found: node T2 (T2)\n");
  EXPECT_EQ(layout(f.topology()), "{S1 S2}:1 {T1 T2}:1");
  quenza::test::expect_graph_invariants(f.topology());
  quenza_node_t *vs = f.at(virtual_name(number));
  quenza_node_t *vt = f.at(virtual_name(number + 1));
  std::vector<quenza_edge_t *> from_s = edges_of(vs), from_t = edges_of(vt);
  ASSERT_EQ(from_s.size(), 1u);
  ASSERT_EQ(from_t.size(), 1u);
  EXPECT_EQ(from_s[0]->dest, vt);
  EXPECT_EQ(from_t[0]->dest, vs);
  EXPECT_EQ(from_s[0]->reverse, from_t[0]);
  EXPECT_EQ(from_t[0]->reverse, from_s[0]);
  // The first group's edges to T1 and T2 (ids +0 and +2) live on as sub-edges.
  std::vector<quenza_edge_t *> sub = subedges_of(from_s[0]);
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[0]->id, first_id);
  EXPECT_EQ(sub[1]->id, first_id + 2);
  EXPECT_FLOAT_EQ(from_s[0]->gbits, 1 + 2 + 4 + 8);
  EXPECT_FLOAT_EQ(from_t[0]->gbits, 16 + 32 + 64 + 128);
  EXPECT_EQ(from_t[0]->id, first_id + 4);
  EXPECT_EQ(from_s[0]->id, first_id + 5);
}

// Names go on from one topology to the next, even when a file node already
// holds the name: both nodes then stand in the table under it.
TEST(SimilarNodes, NamingCounterGoesOnAcrossTopologies) {
  const int number = next_virtual_number();
  {
    Fabric first;
    build(first, "H1:0 H2:0 S1:1 S2:1 S3:1 S4:1", "S1-H1 S2-H2 S3-H1 S4-H2");
    ASSERT_EQ(pair_and_merge(first).result, 0);
    EXPECT_EQ(layout(first.topology()), "H1 H2 {S1 S3}:1 {S2 S4}:1");
  }
  Fabric second;
  const std::string taken = virtual_name(number + 2);
  build(second, taken + ":0 S1:1 S2:1", "S1-" + taken + " S2-" + taken);
  ASSERT_EQ(pair_and_merge(second).result, 0);
  std::vector<quenza_node_t *> nodes;
  for (quenza_node_t *node : second.topology().nodes) nodes.push_back(node);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->physical_id, taken);
  EXPECT_EQ(nodes[0]->type, QUENZA_NODE_HOST);
  EXPECT_EQ(nodes[1]->physical_id, taken);
  EXPECT_EQ(nodes[1]->subnodes.size(), 2u);
  quenza::test::expect_graph_invariants(second.topology());
}

// A missing edge stops the merging at once, without a message; the topology,
// partly rewired, must still free every record exactly once (the sanitizer
// build checks that when the fixture goes).
TEST(SimilarNodes, MissingEdgeFailsTheStep) {
  enum class Break { FirstMemberReverse, FurtherMemberReverse, NoDestination, TwinsJoined };
  struct Case {
    const char *label;
    Break breakage;
    const char *out;
  };
  const char *first_found = "First node found: node S1 (S1)\n";
  const Case cases[] = {
      {"an edge of the first member without reverse", Break::FirstMemberReverse, ""},
      {"an edge of a further member without reverse", Break::FurtherMemberReverse, first_found},
      {"member edges without destination", Break::NoDestination, ""},
      {"twins joined to each other and themselves", Break::TwinsJoined, first_found},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fabric f;
    const bool joined = c.breakage == Break::TwinsJoined;
    build(f, "H1:0 H2:0 S1:1 S2:1",
          std::string("S1-H1 S1-H2 S2-H1 S2-H2") + (joined ? " S1-S2 S1>S1 S2>S2" : ""));
    ASSERT_EQ(quenza_topology_find_reverse_edges(&f.topology()), 0);
    switch (c.breakage) {
      case Break::FirstMemberReverse:
        edges_of(f.at("S1"))[1]->reverse = nullptr;
        break;
      case Break::FurtherMemberReverse:
        edges_of(f.at("S2"))[1]->reverse = nullptr;
        break;
      case Break::NoDestination:
        f.edge(f.at("S1"), nullptr);
        f.edge(f.at("S2"), nullptr);
        break;
      case Break::TwinsJoined:
        break;
    }
    Outcome o{-2, {}};
    o.streams = capture([&] { o.result = quenza_topology_merge_similar_nodes(&f.topology()); });
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.streams.out, c.out);
    EXPECT_EQ(o.streams.err, "");
  }
}

// Two edges between a twin and a neighbour cannot be folded into one pair;
// anywhere else they are fine.
TEST(SimilarNodes, TwoEdgesToOneDestination) {
  struct Case {
    const char *label;
    const char *nodes;
    const char *links;
    int result;
    const char *err;
  };
  const Case cases[] = {
      {"a twin with two edges to a host", "H1:0 S1:1 S2:1", "S1-H1 S2-H1 S1>H1 S2>H1", -1,
       "Error: fabric.topo: node S1 has two edges to node H1\n"},
      {"a host with two edges to a twin", "H1:0 S1:1 S2:1", "S1-H1 S2-H1 H1>S2", -1,
       "Error: fabric.topo: node H1 has two edges to node S2\n"},
      {"a host with two edges to a lone switch", "H1:0 H2:0 S1:1 S2:1", "S1-H1 S2-H2 H1>S1", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fabric f;
    build(f, c.nodes, c.links);
    const std::string before = layout(f.topology());

    Outcome o = pair_and_merge(f);

    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.streams.err, c.err);
    EXPECT_EQ(o.streams.out, "");
    EXPECT_EQ(layout(f.topology()), before);
  }
}

}  // namespace

namespace {

// Every node of the table with its sub-nodes, and every edge of its table:
// id (counted from `base`), destination, reverse's id, sub-edge ids, links.
// Virtual nodes show as "v" and their number counted from `number`.
std::string graph_dump(const quenza_topology_t &t, int32_t base, int number) {
  auto name = [&](const quenza_node_t *node) {
    if (!node) return std::string("-");
    if (node->subnodes.empty()) return node->physical_id;
    return "v" + std::to_string(std::stoi(node->physical_id.substr(7)) - number);
  };
  auto id = [&](const quenza_edge_t *edge) {
    return edge ? std::to_string(edge->id - base) : std::string("-");
  };
  std::string out;
  for (quenza_node_t *node : t.nodes) {
    out += name(node);
    for (const auto &member : node->subnodes)
      out += (&member == &node->subnodes[0] ? "{" : " ") + member->physical_id;
    out += node->subnodes.empty() ? ":" : "}:";
    for (quenza_edge_t *e : node->edges) {
      out += " " + id(e) + ">" + name(e->dest) + "/" + id(e->reverse);
      for (const auto &sub : e->subedges)
        out += (&sub == &e->subedges[0] ? "(" : ",") + id(sub.get());
      out += e->subedges.empty() ? "" : ")";
      out += "x" + std::to_string(e->physical_links.size());
    }
    out += "\n";
  }
  return out;
}

}  // namespace

// Three levels of twins (aggregation switches, host-less leaves, core
// switches), groups whose first members interleave in the table, and
// edge-less nodes of other types. The expected graph was recorded from the
// pairwise pass, so grouping by any other means must give its groups, order,
// names and edge ids exactly.
TEST(SimilarNodes, SeveralLevelsOfTwinsAsThePairwisePassGroupsThem) {
  Fabric f;
  const int32_t base = next_edge_id();
  build(f, "A1:1 H1:0 L1:1 L2:1 U1:2 L3:1 H2:0 A2:1 L4:1 C1:1 A3:1 C2:1 A4:1 U2:5 H3:0",
        "H1-L1 H2-L1 H3-L4 L1-A1 L1-A2 L2-A1 L2-A2 L3-A1 L3-A2 L4-A3 L4-A4 "
        "A1-C1 A1-C2 A2-C1 A2-C2 A3-C1 A3-C2 A4-C1 A4-C2");
  const int number = next_virtual_number();

  Outcome o = pair_and_merge(f);

  ASSERT_EQ(o.result, 0);
  quenza::test::expect_graph_invariants(f.topology());
  EXPECT_EQ(o.streams.out,
            "First node found: node A1 (A1)\n\t node found: node A2 (A2)\n"
            "First node found: node L2 (L2)\n\t node found: node L3 (L3)\n"
            "First node found: node U1 (U1)\n\t node found: node U2 (U2)\n"
            "First node found: node C1 (C1)\n\t node found: node C2 (C2)\n"
            "First node found: node A3 (A3)\n\t node found: node A4 (A4)\n");
  EXPECT_EQ(graph_dump(f.topology(), base, number),
            "H1: 0>L1/1x1\n"
            "L1: 1>H1/0x1 3>H2/2x1 43>v0/42(6,8)x2\n"
            "H2: 2>L1/3x1\n"
            "L4: 5>H3/4x1 57>v4/56(18,20)x2\n"
            "H3: 4>L4/5x1\n"
            "v0{A1 A2}: 42>L1/43x2 49>v1/48(44,46)x4 55>v3/54(38,40)x4\n"
            "v1{L2 L3}: 48>v0/49x4\n"
            "v2{U1 U2}:\n"
            "v3{C1 C2}: 54>v0/55x4 59>v4/58(50,52)x4\n"
            "v4{A3 A4}: 56>L4/57x2 58>v3/59x4\n");
}
