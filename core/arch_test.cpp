/*
 * Tests the architecture record: a new record and a new node start empty, a switch tree's leaf
 * count is the product of its degrees, and quenza_arch_build builds the tree from the topology
 * file in QUENZA_TOPOFILE for the partition in QUENZA_PARTITION. The ArchBuild fixture writes the
 * cluster into a scratch directory and points both variables at it. Each build runs under capture,
 * so its stdout and stderr are compared exactly. Failure cases check that a failed build returns
 * -1, prints its message and leaves the tree and host map empty, keeping the topology only when
 * the file was read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quenza.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenza::test::ClusterNode;
using quenza::test::ScratchDir;

TEST(ArchRecords, StartEmpty) {
  quenza_arch_t *arch = quenza_arch_construct();
  EXPECT_EQ(arch->topology, nullptr);
  EXPECT_EQ(arch->tree, nullptr);
  EXPECT_TRUE(arch->hosts_by_name.empty());
  EXPECT_EQ(arch->num_current_leaves, 0);
  // A record never built has no topology, which the topology's destructor tells.
  Captured c = capture([&] { EXPECT_EQ(quenza_arch_destruct(arch), 0); });
  EXPECT_EQ(c.err, "Error: Detaching from a NULL pointer\n");

  quenza_arch_node_t *node = quenza_arch_node_construct();
  EXPECT_EQ(node->num_slots, -1);
  EXPECT_EQ(node->name, nullptr);
  EXPECT_EQ(node->slot_tree, nullptr);
  EXPECT_EQ(quenza_arch_node_destruct(node), 0);
}

TEST(ArchRecords, LeafCountIsTheProductOfTheDegrees) {
  quenza_arch_tree_t none;
  // A tree left at its defaults counts one leaf, the empty product.
  EXPECT_EQ(quenza_arch_tree_get_num_leaves(&none), 1);
  quenza_arch_tree_t two_levels;
  two_levels.num_levels = 2;
  two_levels.degrees = {2, 3};
  two_levels.cost = {2, 1};
  // Degrees 2 and 3 give 2 × 3 = 6 leaves.
  EXPECT_EQ(quenza_arch_tree_get_num_leaves(&two_levels), 6);
}

// The worked example's cluster, written to disk and named by the variables.
class ArchBuild : public testing::Test {
 protected:
  void SetUp() override {
    // Clearing both variables keeps a value from the environment, or from the previous case, out
    // of the build; Failures calls SetUp again before each case for this reason.
    unsetenv("QUENZA_TOPOFILE");
    unsetenv("QUENZA_PARTITION");
  }

  // A null partition leaves QUENZA_PARTITION unset, as SetUp left it.
  void topology(const std::string &text, const char *partition = "p") {
    topofile_ = dir_.write("cluster-nodes.txt", text);
    setenv("QUENZA_TOPOFILE", topofile_.c_str(), 1);
    if (partition) setenv("QUENZA_PARTITION", partition, 1);
  }

  // The worked example with extra nodes and links, and its partition line.
  std::string example(std::vector<ClusterNode> more_nodes,
                      std::vector<quenza::test::ClusterLink> more_links,
                      const std::string &partitions = "p") {
    std::vector<ClusterNode> nodes;
    // Each host's last field is its host name, equal to its id; switches have an empty one.
    for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) nodes.push_back({h, QUENZA_NODE_HOST, h});
    for (const char *s : {"S1", "S2", "T"}) nodes.push_back({s, QUENZA_NODE_SWITCH, ""});
    nodes.insert(nodes.end(), more_nodes.begin(), more_nodes.end());
    std::vector<quenza::test::ClusterLink> links = {{"h1", "S1"}, {"h2", "S1"}, {"h3", "S2"},
                                                    {"h4", "S2"}, {"h5", "S2"}, {"S1", "T"},
                                                    {"S2", "T"}};
    links.insert(links.end(), more_links.begin(), more_links.end());
    return quenza::test::topology_text(nodes, links, "", partitions);
  }

  Captured build(int slots_are_leaves = 0) {
    // rc_ starts at -9, a value no shown build returns, so a build that never stores its result
    // fails every check on rc_.
    return capture([&] { rc_ = quenza_arch_build(&arch_, slots_are_leaves); });
  }

  std::vector<std::string> host_names() const {
    std::vector<std::string> names;
    // Names come in the map's iteration order, which the tests compare against the leaf order.
    for (quenza_arch_node_t *h : arch_.hosts_by_name) names.emplace_back(h->name);
    return names;
  }

  ScratchDir dir_;
  std::string topofile_;
  quenza_arch_t arch_;  // in the test's own storage, as the rank-file tool keeps it
  int rc_ = -9;
};

TEST_F(ArchBuild, BuildsTheSwitchTreeOfThePartition) {
  topology(example({}, {}));
  Captured c = build(1);
  ASSERT_EQ(rc_, 0) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_NE(arch_.topology, nullptr);
  EXPECT_EQ(arch_.slots_are_leaves, 1);
  EXPECT_EQ(arch_.type, 0);
  ASSERT_NE(arch_.tree, nullptr);
  EXPECT_EQ(arch_.tree->degrees, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(arch_.tree->cost, (std::vector<int32_t>{2, 1}));
  // In the worked example h1 and h2 sit on S1's leaves 0 and 1, leaf 2 is S1's empty third
  // position, and h5, h4, h3 sit on leaves 3, 4 and 5, so iteration gives h3 last.
  EXPECT_EQ(host_names(), (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
  EXPECT_EQ(arch_.hosts_by_name.find("h3")->switch_leaf, 5);
  // The host record points at the topology's own node for h3.
  EXPECT_EQ(arch_.hosts_by_name.find("h3")->node, arch_.topology->nodes.find("h3"));
}

TEST_F(ArchBuild, UnreachedSwitchIsToldAndTheBuildSucceeds) {
  // U has no link, so it is reported on stdout as not browsed, while the build still returns 0 and
  // the host order stays as in the plain example.
  topology(example({{"U", QUENZA_NODE_SWITCH, ""}}, {}));
  Captured c = build();
  EXPECT_EQ(rc_, 0) << c.err;
  EXPECT_EQ(c.out, "The node U was not browsed\n");
  EXPECT_EQ(host_names(), (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
}

struct FailureCase {
  const char *label;
  std::string topology;   // empty: no QUENZA_TOPOFILE
  const char *partition;  // null: no QUENZA_PARTITION
  std::string err;        // {topo} stands for the topology file's path
  // Whether arch->topology is still set after the failed build.
  bool keeps_topology;
};

TEST_F(ArchBuild, Failures) {
  const std::string example_text = example({}, {});
  // The partition line "a,b" is listed back when no partition is named. An empty QUENZA_PARTITION
  // counts as set, so it is looked up and not found. A link S1–S2, or a host linked straight to T,
  // fails the level check.
  const std::vector<FailureCase> cases = {
      {"neither variable set", "", nullptr,
       "Error: you need to set QUENZA_TOPOFILE in your environment.\n", false},
      {"no partition named", example({}, {}, "a,b"), nullptr,
       "Error: you need to set QUENZA_PARTITION in your environment.\n\tIt can be: a, b\n", true},
      {"an empty partition name is a name", example_text, "",
       "Error: {topo}: no partition is named \"\"\n\tIt can be: p\n", true},
      {"a topology file the reader refuses", "2\n", "p",
       "Incorrect version number, please generate your input file again\n"
       "Error: quenza_topology_construct failed\n",
       false},
      {"a partition without hosts", example({}, {}, "p,q"), "q",
       "Error: {topo}: partition \"q\" holds no host\n", true},
      {"a link between the two lower switches", example({}, {{"S1", "S2"}}), "p",
       "Error: {topo}: partition \"p\" does not form levels of switches above its hosts\n", true},
      {"a host hung directly on the top switch",
       example({{"h6", QUENZA_NODE_HOST, "h6"}}, {{"h6", "T"}}), "p",
       "Error: {topo}: partition \"p\" does not form levels of switches above its hosts\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    // An empty topology writes no file and sets neither variable.
    if (!c.topology.empty()) topology(c.topology, c.partition);
    // Each case builds on a fresh heap record, not on the fixture's arch_.
    quenza_arch_t *arch = quenza_arch_construct();
    int rc = 0;
    Captured out = capture([&] { rc = quenza_arch_build(arch, 0); });
    EXPECT_EQ(rc, -1);
    std::string err = c.err;
    // Only the first {topo} is replaced; each expected message holds at most one.
    if (auto at = err.find("{topo}"); at != std::string::npos) err.replace(at, 6, topofile_);
    EXPECT_EQ(out.err, err);
    EXPECT_EQ(arch->topology != nullptr, c.keeps_topology);
    EXPECT_EQ(arch->tree, nullptr);
    EXPECT_TRUE(arch->hosts_by_name.empty());
    // The destructor's output is captured and dropped, since a record without topology prints the
    // NULL detach error, as StartEmpty shows.
    capture([&] { quenza_arch_destruct(arch); });
  }
}

}  // namespace
