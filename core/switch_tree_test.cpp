#include "switch_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arch_test_support.h"
#include "quenza.h"
#include "test_support.h"

namespace {

using quenza::SwitchTreeOutcome;
using quenza::test::capture;
using quenza::test::edges;
using quenza::test::Fabric;
using quenza::test::host;
using quenza::test::sw;
using quenza::test::worked_example;

struct Extracted {
  SwitchTreeOutcome outcome;
  std::string out;
  std::string err;
  std::vector<std::string> hosts;  // in table order
  std::vector<int32_t> leaves;
  std::vector<int32_t> degrees;
  std::vector<int32_t> costs;
  bool has_tree = false;
};

// Runs the extraction with every node's and edge's scratch set beforehand,
// and checks that each holds it again afterwards.
Extracted extract(Fabric &f, int partition = 0) {
  int marker = 0;
  for (quenza_node_t *n : f.topology().nodes) {
    n->scratch = &marker;
    for (quenza_edge_t *e : n->edges) e->scratch = &marker;
  }
  quenza_arch_t arch;
  Extracted x;
  auto c = capture([&] { x.outcome = quenza::extract_switch_tree(f.topology(), partition, arch); });
  x.out = c.out;
  x.err = c.err;
  for (quenza_arch_node_t *a : arch.hosts_by_name) {
    x.hosts.emplace_back(a->name);
    x.leaves.push_back(a->switch_leaf);
    EXPECT_EQ(a->node->hostname, a->name);
    EXPECT_EQ(a->num_slots, -1);
  }
  x.has_tree = arch.tree != nullptr;
  if (arch.tree) {
    x.degrees = arch.tree->degrees;
    x.costs = arch.tree->cost;
    EXPECT_EQ(arch.tree->num_levels, static_cast<int32_t>(x.degrees.size()));
  }
  EXPECT_EQ(arch.type, 0);
  for (quenza_node_t *n : f.topology().nodes) {
    EXPECT_EQ(n->scratch, &marker) << n->physical_id;
    for (quenza_edge_t *e : n->edges) EXPECT_EQ(e->scratch, &marker) << n->physical_id;
  }
  return x;
}

// The worked example's hosts, leaves, degrees and costs.
void expect_worked_example_tree(const Extracted &x) {
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
  EXPECT_EQ(x.leaves, (std::vector<int32_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(x.degrees, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(x.costs, (std::vector<int32_t>{2, 1}));
}

TEST(SwitchTree, WorkedExample) {
  Fabric f;
  worked_example(f);
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.out, "");
  expect_worked_example_tree(x);
}

TEST(SwitchTree, CExportAnswersZeroOnlyForACompleteTree) {
  Fabric f;
  worked_example(f);
  quenza_arch_t arch;
  EXPECT_EQ(quenza_arch_extract_tree(&f.topology(), 0, &arch), 0);
  EXPECT_EQ(quenza_arch_tree_get_num_leaves(arch.tree.get()), 6);
  sw(f, "U");
  quenza_arch_t again;
  capture([&] { EXPECT_EQ(quenza_arch_extract_tree(&f.topology(), 0, &again), -1); });
}

TEST(SwitchTree, UnreachedSwitchIsNamedOnceAndTheTreeStaysWhole) {
  Fabric f;
  worked_example(f);
  sw(f, "U");
  sw(f, "V");
  edges(f, "U", {"V"}, {1});  // outside the partition
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kUnreachedNode);
  EXPECT_EQ(x.out, "The node node U was not browsed\n");
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
  EXPECT_EQ(x.leaves, (std::vector<int32_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(x.degrees, (std::vector<int32_t>{2, 3}));
}

TEST(SwitchTree, SwitchUnderTwoParentsIsWalkedFromEach) {
  // h1, h2 on S; S on both T1 and T2; T1 and T2 on R.
  Fabric f;
  host(f, "h1");
  host(f, "h2");
  for (const char *s : {"S", "T1", "T2", "R"}) sw(f, s);
  edges(f, "h1", {"S"});
  edges(f, "h2", {"S"});
  edges(f, "S", {"h1", "h2", "T1", "T2"});
  edges(f, "T1", {"R", "S"});
  edges(f, "T2", {"R", "S"});
  edges(f, "R", {"T1", "T2"});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h2", "h1"}));
  EXPECT_EQ(x.leaves, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(x.degrees, (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(x.costs, (std::vector<int32_t>{4, 2, 1}));
}

TEST(SwitchTree, ClimbTakesTheLastUpwardEdge) {
  // h1, h2 on S and h3 on S2; S on T1 and T2, S2 on T2 only; T1 and T2 on R.
  // From S the climb goes on to T2, S's last upward edge, so S2 and h3 come
  // before the walk down from T1; climbing to T1 would put h3 on leaf 4.
  Fabric f;
  for (const char *h : {"h1", "h2", "h3"}) host(f, h);
  for (const char *s : {"S", "S2", "T1", "T2", "R"}) sw(f, s);
  edges(f, "h1", {"S"});
  edges(f, "h2", {"S"});
  edges(f, "h3", {"S2"});
  edges(f, "S", {"h1", "h2", "T1", "T2"});
  edges(f, "S2", {"h3", "T2"});
  edges(f, "T1", {"S", "R"});
  edges(f, "T2", {"S", "S2", "R"});
  edges(f, "R", {"T1", "T2"});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h3", "h2", "h1"}));
  EXPECT_EQ(x.leaves, (std::vector<int32_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(x.degrees, (std::vector<int32_t>{2, 2, 2}));
}

TEST(SwitchTree, OneSwitchGivesOneLevelOfCostOne) {
  Fabric f;
  host(f, "a");
  host(f, "b");
  sw(f, "S");
  edges(f, "a", {"S"});
  edges(f, "b", {"S"});
  edges(f, "S", {"b", "a"});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(x.degrees, (std::vector<int32_t>{2}));
  EXPECT_EQ(x.costs, (std::vector<int32_t>{1}));
}

TEST(SwitchTree, FirstHostWithoutPartitionLinkIsLeftOut) {
  Fabric f;
  host(f, "h0");
  worked_example(f);
  edges(f, "h0", {"S1"}, {1});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
}

TEST(SwitchTree, PartitionEdgeToANodeOutsideThePartitionIsNotFollowed) {
  // X belongs to the other partition only, yet S1's edge to it is marked as
  // one of this partition's: the extraction keeps no level for X, and neither
  // the search nor the walk may take it as S1's third child.
  Fabric f;
  worked_example(f);
  sw(f, "X", {1});
  edges(f, "S1", {"X"});
  edges(f, "X", {"S1"}, {1});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.out, "");
  expect_worked_example_tree(x);
}

TEST(SwitchTree, HostsUnderASwitchTheWalkNeverMeetsAreLeftOutSilently) {
  // S3 and its host h6 stand beside the tree: no partition link joins S3 to T.
  Fabric f;
  worked_example(f);
  host(f, "h6");
  sw(f, "S3");
  edges(f, "h6", {"S3"});
  edges(f, "S3", {"h6"});
  Extracted x = extract(f);
  EXPECT_EQ(x.outcome, SwitchTreeOutcome::kComplete);
  EXPECT_EQ(x.out, "");
  EXPECT_EQ(x.hosts, (std::vector<std::string>{"h1", "h2", "h5", "h4", "h3"}));
  EXPECT_EQ(x.leaves, (std::vector<int32_t>{0, 1, 3, 4, 5}));
}

struct NoTreeCase {
  const char *label;
  void (*change)(Fabric &);
  int partition;
  SwitchTreeOutcome outcome;
};

TEST(SwitchTree, PartitionsThatGiveNoTree) {
  const std::vector<NoTreeCase> cases = {
      {"a partition link between S1 and S2",
       [](Fabric &f) {
         edges(f, "S1", {"S2"});
         edges(f, "S2", {"S1"});
       },
       0, SwitchTreeOutcome::kNotATree},
      {"a host hung directly on T",
       [](Fabric &f) {
         host(f, "h6");
         edges(f, "h6", {"T"});
         edges(f, "T", {"h6"});
       },
       0, SwitchTreeOutcome::kNotATree},
      {"two hosts linked to each other",
       [](Fabric &f) {
         edges(f, "h1", {"h2"});
         edges(f, "h2", {"h1"});
       },
       0, SwitchTreeOutcome::kNotATree},
      {"the first host's switch cut off from the top",
       [](Fabric &f) {
         // Partition 1 holds every node, but S1's links to T are in 0 only.
         for (quenza_node_t *n : f.topology().nodes) {
           n->partitions = {0, 1};
           for (quenza_edge_t *e : n->edges)
             if (!(n->physical_id == "S1" && e->dest->physical_id == "T") &&
                 !(n->physical_id == "T" && e->dest->physical_id == "S1"))
               e->partitions = {0, 1};
         }
       },
       1, SwitchTreeOutcome::kNotATree},
      {"a partition without hosts", [](Fabric &) {}, 1, SwitchTreeOutcome::kNoHost},
      {"an index no partition has", [](Fabric &) {}, -2, SwitchTreeOutcome::kNoHost},
      {"hosts without partition links",
       [](Fabric &f) {
         for (quenza_node_t *n : f.topology().nodes) n->partitions = {1};
       },
       1, SwitchTreeOutcome::kNoLevels},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Fabric f;
    worked_example(f);
    c.change(f);
    Extracted x = extract(f, c.partition);
    EXPECT_EQ(x.outcome, c.outcome);
    EXPECT_EQ(x.out, "");
    EXPECT_EQ(x.err, "");
    EXPECT_FALSE(x.has_tree);
    EXPECT_TRUE(x.hosts.empty());
  }
}

}  // namespace
