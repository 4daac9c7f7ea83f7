/*
 * Tests nodes, edges, paths and physical links through the library's C functions. Each record made
 * by a construct function is held by a unique_ptr whose deleter calls the matching destruct
 * function, so a test that stops early still frees it. The cases cover constructor defaults, the
 * edge and link id counters, and edge merging with and without ownership of the merged edge. They
 * also cover partition membership, the node type decoder, the text renderings, and the destruction
 * of a virtual node with its members.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "physical_link.h"
#include "quenza.h"

namespace {

struct LinkDeleter {
  void operator()(quenza_physical_link_t *l) const { quenza_physical_link_destruct(l); }
};
using LinkPtr = std::unique_ptr<quenza_physical_link_t, LinkDeleter>;

struct EdgeDeleter {
  void operator()(quenza_edge_t *e) const { quenza_edge_destruct(e); }
};
using EdgePtr = std::unique_ptr<quenza_edge_t, EdgeDeleter>;

struct NodeDeleter {
  void operator()(quenza_node_t *n) const { quenza_node_destruct(n); }
};
using NodePtr = std::unique_ptr<quenza_node_t, NodeDeleter>;

// The renderers return malloc'd text. This copies and frees it, and turns a null result into
// "<NULL>" so that a failed rendering fails the comparison instead of crashing.
std::string take_text(char *text) {
  std::string s = text ? text : "<NULL>";
  std::free(text);
  return s;
}

TEST(GraphRecords, ConstructorsStartWithTheirDefaults) {
  NodePtr node(quenza_node_construct());
  EXPECT_EQ(node->physical_id, "");
  EXPECT_EQ(node->logical_id, -1);
  EXPECT_EQ(node->type, QUENZA_NODE_UNSET);
  EXPECT_EQ(node->description, std::nullopt);
  EXPECT_EQ(node->hostname, std::nullopt);
  EXPECT_EQ(node->hwloc_topo_idx, -1);
  LinkPtr link(quenza_physical_link_construct());
  EXPECT_EQ(link->ports[0], -1);
  EXPECT_EQ(link->ports[1], -1);
  EXPECT_FLOAT_EQ(link->gbits, -1.0f);
  EdgePtr edge(quenza_edge_construct());
  EXPECT_FLOAT_EQ(edge->gbits, 0.0f);
  EXPECT_EQ(edge->dest, nullptr);
}

// Edge ids run on until reset; link ids run on whatever the edge counter does.
TEST(GraphRecords, IdCounters) {
  // The edge counter is process-wide, so only the difference between two edges made in a row is
  // fixed, not their values.
  EdgePtr a(quenza_edge_construct()), b(quenza_edge_construct());
  EXPECT_EQ(b->id, a->id + 1);
  LinkPtr l1(quenza_physical_link_construct());
  // Resetting sets the next edge id to 0. The link made after it still follows l1, so the two
  // counters are separate.
  quenza_edge_reset_uid();
  EdgePtr c(quenza_edge_construct()), d(quenza_edge_construct());
  EXPECT_EQ(c->id, 0);
  EXPECT_EQ(d->id, 1);
  LinkPtr l2(quenza_physical_link_construct());
  EXPECT_EQ(l2->id, l1->id + 1);
}

// into starts with link 0, bandwidth 1 and partition 0. merged starts with links 1 and 2,
// bandwidth 2 and partition 1 twice, so the tests can see whether duplicates survive.
class EdgeMerge : public testing::Test {
 protected:
  EdgeMerge() {
    for (auto &link : links) link.reset(quenza_physical_link_construct());
    into->physical_links = {links[0].get()};
    into->gbits = 1;
    into->partitions = {0};
    merged->physical_links = {links[1].get(), links[2].get()};
    merged->gbits = 2;
    merged->partitions = {1, 1};
  }
  quenza_physical_link_t *link(int i) { return links[i].get(); }

  // Declared before the edges, the links are destroyed after them, so no edge outlives a link it
  // points at.
  LinkPtr links[3];
  EdgePtr into{quenza_edge_construct()};
  EdgePtr merged{quenza_edge_construct()};
};

// After one merge, into holds links 0, 1 and 2, bandwidth 1 + 2 = 3 and partitions {0, 1, 1}. Its
// id stays the same, and merged's dest is not copied.
TEST_F(EdgeMerge, AppendsLinksAndPartitionsAndAddsBandwidth) {
  NodePtr node(quenza_node_construct());
  quenza_node_t *dest = node.get();
  merged->dest = dest;
  merged->reverse = into.get();
  const int32_t into_id = into->id;

  ASSERT_EQ(quenza_edge_merge(into.get(), merged.get(), 0), 0);
  EXPECT_EQ(into->physical_links,
            (std::vector<quenza_physical_link_t *>{link(0), link(1), link(2)}));
  EXPECT_FLOAT_EQ(into->gbits, 3);
  EXPECT_EQ(into->partitions, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_TRUE(into->subedges.empty());
  EXPECT_EQ(into->id, into_id);
  EXPECT_EQ(into->dest, nullptr);

  // Merging the same edge again counts it again; the merged edge never changes.
  ASSERT_EQ(quenza_edge_merge(into.get(), merged.get(), 0), 0);
  EXPECT_EQ(into->physical_links,
            (std::vector<quenza_physical_link_t *>{link(0), link(1), link(2), link(1), link(2)}));
  EXPECT_FLOAT_EQ(into->gbits, 5);
  EXPECT_EQ(into->partitions, (std::vector<int32_t>{0, 1, 1, 1, 1}));
  EXPECT_EQ(merged->physical_links, (std::vector<quenza_physical_link_t *>{link(1), link(2)}));
  EXPECT_FLOAT_EQ(merged->gbits, 2);
  EXPECT_EQ(merged->dest, dest);
  EXPECT_EQ(merged->reverse, into.get());
}

TEST_F(EdgeMerge, EdgeWithoutLinksAddsOnlyBandwidthAndPartitions) {
  merged->physical_links.clear();
  ASSERT_EQ(quenza_edge_merge(into.get(), merged.get(), 0), 0);
  EXPECT_EQ(into->physical_links, (std::vector<quenza_physical_link_t *>{link(0)}));
  EXPECT_FLOAT_EQ(into->gbits, 3);
  EXPECT_EQ(into->partitions, (std::vector<int32_t>{0, 1, 1}));
}

// With the flag the receiving edge owns the merged one and frees it with
// itself, once; the links stay alive (the sanitizer build checks both).
TEST_F(EdgeMerge, WithFlagTheMergedEdgeBecomesASubEdge) {
  // release hands the edge to into's sub-edges, so the fixture's pointer must not delete it a
  // second time.
  quenza_edge_t *sub = merged.release();
  ASSERT_EQ(quenza_edge_merge(into.get(), sub, 1), 0);
  ASSERT_EQ(into->subedges.size(), 1u);
  EXPECT_EQ(into->subedges[0].get(), sub);
  EXPECT_EQ(into->physical_links.size(), 3u);
  // Destroying into also destroys the sub-edge; reading link 1 afterwards shows that the links
  // outlived both.
  into.reset();
  EXPECT_FLOAT_EQ(link(1)->gbits, -1.0f);
}

TEST_F(EdgeMerge, RefusedMergesChangeNothing) {
  struct Case {
    const char *label;
    quenza_edge_t *into;
    quenza_edge_t *merged;
    int flag;
  };
  // An edge may be merged into itself without the flag, but it may not be kept as its own
  // sub-edge.
  const Case cases[] = {
      {"no receiving edge", nullptr, merged.get(), 0},
      {"no merged edge", into.get(), nullptr, 1},
      {"an edge kept as its own sub-edge", into.get(), into.get(), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(quenza_edge_merge(c.into, c.merged, c.flag), -1);
    EXPECT_EQ(into->physical_links.size(), 1u);
    EXPECT_FLOAT_EQ(into->gbits, 1);
    EXPECT_EQ(into->partitions.size(), 1u);
    EXPECT_TRUE(into->subedges.empty());
  }
}

TEST(GraphRecords, PartitionTests) {
  struct Case {
    std::vector<int32_t> partitions;
    int number;
    int expected;
  };
  // An empty list matches nothing, a repeated partition still gives 1, and -1 is matched like any
  // other number.
  const Case cases[] = {
      {{}, 0, 0}, {{3}, 3, 1}, {{3}, 0, 0}, {{1, 2, 2}, 2, 1}, {{1, 2}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.partitions) + " " + std::to_string(c.number));
    NodePtr node(quenza_node_construct());
    EdgePtr edge(quenza_edge_construct());
    node->partitions = c.partitions;
    edge->partitions = c.partitions;
    EXPECT_EQ(quenza_node_is_in_partition(node.get(), c.number), c.expected);
    EXPECT_EQ(quenza_edge_is_in_partition(edge.get(), c.number), c.expected);
  }
}

TEST(GraphRecords, NodeTypeDecoder) {
  EXPECT_STREQ(quenza_node_type_decode(QUENZA_NODE_HOST), "CA");
  EXPECT_STREQ(quenza_node_type_decode(QUENZA_NODE_SWITCH), "SW");
  // Only host and switch have a code; unset, negative and other numbers give null.
  for (int type : {QUENZA_NODE_UNSET, -1, 3, 7}) EXPECT_EQ(quenza_node_type_decode(type), nullptr);
}

TEST(GraphRecords, Renderings) {
  NodePtr sw(quenza_node_construct()), host(quenza_node_construct());
  sw->physical_id = "S1";
  sw->logical_id = 7;
  sw->type = QUENZA_NODE_SWITCH;
  sw->description = "core switch";
  host->physical_id = "H1";
  host->type = QUENZA_NODE_HOST;
  LinkPtr link(quenza_physical_link_construct());
  link->id = 7;
  link->src = sw.get();
  link->dest = host.get();
  link->ports[0] = 3;
  link->ports[1] = 12;
  link->speed = "EDR";
  link->width = "4x";
  link->gbits = 100;
  sw->physical_links = {link.get(), link.get()};

  // %23s right-aligns the physical id in 23 columns, so "S1" gets 21 leading blanks. The count is
  // the size of physical_links, and the same link listed twice counts twice.
  EXPECT_EQ(take_text(quenza_node_pretty_print(sw.get())),
            " [                     S1]/[7] -- core switch (2 links)");
  // An absent description prints as "(null)".
  EXPECT_EQ(take_text(quenza_node_pretty_print(host.get())),
            " [                     H1]/[-1] -- (null) (0 links)");
  EXPECT_EQ(take_text(quenza_link_pretty_print(link.get())),
            "  7 (SW) [                     S1] 3 [<- EDR / 4x (100.000000) ->] "
            "(CA) [                     H1] 12");
  // Types without a text, and missing speed and width.
  sw->type = QUENZA_NODE_UNSET;
  host->type = 9;
  link->speed.reset();
  link->width.reset();
  // A type without a code prints as two question marks, written "?\?" so that the compiler reads
  // no trigraph.
  EXPECT_EQ(take_text(quenza_link_pretty_print(link.get())),
            "  7 (?\?) [                     S1] 3 [<- (null) / (null) (100.000000) ->] "
            "(?\?) [                     H1] 12");
  EXPECT_STREQ(quenza_edge_pretty_print(nullptr), "TODO");
}

// A virtual node frees its members with their edges, sub-edges and paths;
// the links, which belong to the topology, stay (the sanitizer build checks).
TEST(GraphRecords, DestructingAVirtualNodeFreesItsMembers) {
  LinkPtr link(quenza_physical_link_construct());
  NodePtr virtual_node(quenza_node_construct());
  for (int i = 0; i < 2; ++i) {
    // Members are held by plain unique_ptrs because the virtual node takes them over and frees
    // them with delete.
    std::unique_ptr<quenza_node_t> member(quenza_node_construct());
    std::unique_ptr<quenza_edge_t> edge(quenza_edge_construct());
    edge->physical_links = {link.get()};
    // The new edge is merged with the flag, so each member edge owns one sub-edge that must be
    // freed with it.
    quenza_edge_merge(edge.get(), quenza_edge_construct(), 1);
    member->edges.append(virtual_node.get(), std::move(edge));
    std::unique_ptr<quenza_path_t> path(quenza_path_construct());
    path->dest_id = "H1";
    path->links = {link.get(), nullptr};
    member->paths.append("H1", std::move(path));
    member->physical_links = {link.get()};
    member->description = "member";
    virtual_node->subnodes.push_back(std::move(member));
  }
  std::unique_ptr<quenza_edge_t> edge(quenza_edge_construct());
  edge->physical_links = {link.get()};
  virtual_node->edges.append(virtual_node->subnodes[0].get(), std::move(edge));

  // release stops the unique_ptr from destroying the node a second time; destruct frees it and
  // returns 0.
  EXPECT_EQ(quenza_node_destruct(virtual_node.release()), 0);
  link->gbits = 1;  // still ours
}

}  // namespace
