#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arch_test_support.h"
#include "quenza.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::synthetic_host;

struct Case {
  const char *label;
  std::string host;
  std::vector<unsigned> keep_pus;  // empty: the whole host
  std::vector<int32_t> degrees;
  std::vector<int32_t> costs;
  std::vector<int32_t> os_to_leaf;  // -1 where no PU has the OS index
  std::vector<int32_t> leaf_to_os;  // -1 at leaves no PU holds
};

TEST(SlotTree, FromSyntheticHosts) {
  const std::vector<Case> cases = {
      {"symmetric: PU i of the logical order on leaf i",
       "pack:2 core:4 pu:2",
       {},
       {2, 4, 2},
       {9, 3, 1},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"asymmetric: the first package lost a core, whose leaves stay free",
       "pack:2 core:4 pu:2",
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {2, 4, 2},
       {9, 3, 1},
       {-1, -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15},
       {2, 3, 4, 5, 6, 7, -1, -1, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"OS indexes in another order than the logical one",
       "pack:2 core:2 pu:2(indexes=0,4,1,5,2,6,3,7)",
       {},
       {2, 2, 2},
       {9, 3, 1},
       {0, 2, 4, 6, 1, 3, 5, 7},
       {0, 4, 1, 5, 2, 6, 3, 7}},
      {"a gap in the OS indexes",
       "pack:2 core:2 pu:2(indexes=0,1,2,3,8,9,10,11)",
       {},
       {2, 2, 2},
       {9, 3, 1},
       {0, 1, 2, 3, -1, -1, -1, -1, 4, 5, 6, 7},
       {0, 1, 2, 3, 8, 9, 10, 11}},
      {"a single PU below the root", "pu:1(indexes=3)", {}, {1}, {1}, {-1, -1, -1, 0}, {3}},
      {"a package left with its memory but no PU stays in its level",
       "pack:2 [numa] core:2 pu:2",
       {4, 5, 6, 7},
       {2, 2, 2},
       {9, 3, 1},
       {-1, -1, -1, -1, 0, 1, 2, 3},
       {4, 5, 6, 7, -1, -1, -1, -1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    quenza::HwlocTopology hw = synthetic_host(c.host, c.keep_pus);
    quenza_node_t host;
    host.hwloc_topo = hw.get();
    quenza_arch_node_t node;
    node.name = "a";
    node.node = &host;
    ASSERT_EQ(quenza_arch_node_build_slot_tree(&node), 0);
    ASSERT_NE(node.slot_tree, nullptr);
    EXPECT_EQ(node.slot_tree->num_levels, static_cast<int32_t>(c.degrees.size()));
    EXPECT_EQ(node.slot_tree->degrees, c.degrees);
    EXPECT_EQ(node.slot_tree->cost, c.costs);
    EXPECT_EQ(node.num_slots, static_cast<int32_t>(c.os_to_leaf.size()));
    EXPECT_EQ(node.os_to_leaf, c.os_to_leaf);
    // leaf_to_os has one entry per leaf of the complete tree.
    EXPECT_EQ(node.leaf_to_os, c.leaf_to_os);
  }
}

// The hardware of "pu:2" with its second PU's OS index unknown, as hwloc
// reports a PU that a hand-written XML file gives no OS index.
quenza::HwlocTopology host_with_pu_without_os_index() {
  quenza::HwlocTopology topology = synthetic_host("pu:2");
  hwloc_get_obj_by_type(topology.get(), HWLOC_OBJ_PU, 1)->os_index = HWLOC_UNKNOWN_INDEX;
  return topology;
}

TEST(SlotTree, HostsWithoutAUsableHardwareTopologyFailNamingThem) {
  struct FailureCase {
    const char *label;
    quenza::HwlocTopology hw;  // null: none attached
    std::string err;
  };
  FailureCase cases[] = {
      {"no hardware topology", nullptr, "Error: host a: no hardware topology\n"},
      {"a PU without an OS index", host_with_pu_without_os_index(),
       "Error: host a: a PU has no OS index below 2147483647\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.label);
    quenza_node_t host;
    host.hwloc_topo = c.hw.get();
    quenza_arch_node_t node;
    node.name = "a";
    node.node = &host;
    auto out = capture([&] { EXPECT_EQ(quenza_arch_node_build_slot_tree(&node), -1); });
    EXPECT_EQ(out.err, c.err);
    EXPECT_EQ(node.slot_tree, nullptr);
    EXPECT_EQ(node.num_slots, -1);
    EXPECT_TRUE(node.os_to_leaf.empty());
  }
}

quenza_arch_tree_t tree(std::vector<int32_t> degrees, std::vector<int32_t> costs) {
  quenza_arch_tree_t t;
  t.num_levels = static_cast<int32_t>(degrees.size());
  t.degrees = std::move(degrees);
  t.cost = std::move(costs);
  return t;
}

TEST(SlotTree, MergeScalesSwitchLevelsByTenTimesTheSlotTreesTop) {
  struct MergeCase {
    quenza_arch_tree_t switches, slots;
    std::vector<int32_t> degrees, costs;
  };
  const std::vector<MergeCase> cases = {
      {tree({2, 3}, {2, 1}), tree({2, 4, 2}, {9, 3, 1}), {2, 3, 2, 4, 2}, {180, 90, 9, 3, 1}},
      {tree({2, 2, 2}, {4, 2, 1}), tree({8}, {1}), {2, 2, 2, 8}, {40, 20, 10, 1}},
  };
  for (const auto &c : cases) {
    quenza_arch_tree_t *merged = quenza_arch_tree_merge(&c.switches, &c.slots);
    EXPECT_EQ(merged->num_levels, static_cast<int32_t>(c.degrees.size()));
    EXPECT_EQ(merged->degrees, c.degrees);
    EXPECT_EQ(merged->cost, c.costs);
    EXPECT_EQ(
        quenza_arch_tree_get_num_leaves(merged),
        quenza_arch_tree_get_num_leaves(&c.switches) * quenza_arch_tree_get_num_leaves(&c.slots));
    quenza_arch_tree_destruct(merged);
  }
  quenza_arch_tree_t switches = tree({2}, {1});
  quenza_arch_tree_t no_levels;
  EXPECT_EQ(quenza_arch_tree_merge(&switches, &no_levels), nullptr);
}

}  // namespace
