/*
 * Tests reverse-edge pairing on small fabrics built by hand. A success pairs both directions and
 * prints nothing. An edge with no way back, or with no destination, makes the call return -1, also
 * without output.
 */
#include <gtest/gtest.h>

#include "quenza.h"
#include "test_fabric.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Fabric;

TEST(ReverseEdges, PairsOppositeEdgesAndSelfEdges) {
  Fabric f;
  quenza_node_t *a = f.node("A", QUENZA_NODE_HOST);
  quenza_node_t *b = f.node("B", QUENZA_NODE_SWITCH);
  quenza_node_t *c = f.node("C", QUENZA_NODE_SWITCH);
  quenza_edge_t *ab = f.edge(a, b);
  quenza_edge_t *bc = f.edge(b, c);
  // The edges are made in mixed order, because pairing goes by endpoints and not by order of
  // creation.
  quenza_edge_t *ba = f.edge(b, a);
  // A self-edge finds itself in its own node's table, so it becomes its own reverse.
  quenza_edge_t *cc = f.edge(c, c);
  quenza_edge_t *cb = f.edge(c, b);

  int result = -2;
  auto streams = capture([&] { result = quenza_topology_find_reverse_edges(&f.topology()); });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");
  EXPECT_EQ(ab->reverse, ba);
  EXPECT_EQ(ba->reverse, ab);
  EXPECT_EQ(bc->reverse, cb);
  EXPECT_EQ(cb->reverse, bc);
  EXPECT_EQ(cc->reverse, cc);
  quenza::test::expect_graph_invariants(f.topology());
}

TEST(ReverseEdges, NodesWithoutEdgesArePairedAtOnce) {
  Fabric f;
  f.node("A", QUENZA_NODE_HOST);
  f.node("B", QUENZA_NODE_SWITCH);
  // With no edges, the loop has nothing to visit and the call succeeds.
  EXPECT_EQ(quenza_topology_find_reverse_edges(&f.topology()), 0);
}

// An edge from A to B without one back, whichever node the table holds first
// and whether or not B has edges of its own.
TEST(ReverseEdges, EdgeWithoutReverseRejectsTheTopology) {
  struct Case {
    const char *label;
    bool b_first;
    bool b_has_other_edge;
  };
  const Case cases[] = {
      {"A first, B without edges", false, false},
      {"B first, B without edges", true, false},
      {"A first, B with an edge elsewhere", false, true},
      {"B first, B with an edge elsewhere", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Fabric f;
    quenza_node_t *b = c.b_first ? f.node("B", QUENZA_NODE_SWITCH) : nullptr;
    quenza_node_t *a = f.node("A", QUENZA_NODE_HOST);
    if (!b) b = f.node("B", QUENZA_NODE_SWITCH);
    quenza_node_t *other = f.node("C", QUENZA_NODE_HOST);
    f.edge(a, b);
    if (c.b_has_other_edge) {
      // B's edges with C form a complete pair, so only A's edge to B can fail.
      f.edge(b, other);
      f.edge(other, b);
    }
    int result = 0;
    auto streams = capture([&] { result = quenza_topology_find_reverse_edges(&f.topology()); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(streams.out + streams.err, "");
  }
}

TEST(ReverseEdges, EdgeWithoutDestinationRejectsTheTopology) {
  Fabric f;
  quenza_node_t *a = f.node("A", QUENZA_NODE_HOST);
  // A null destination has no table to search, so no reverse can be found.
  f.edge(a, nullptr);
  EXPECT_EQ(quenza_topology_find_reverse_edges(&f.topology()), -1);
}

}  // namespace
