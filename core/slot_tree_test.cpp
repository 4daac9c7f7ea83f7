/*
 * Tests that build slot trees from hwloc hosts and merge switch trees with slot trees. Each host
 * comes from a synthetic description or from generated XML, is lent to a bare quenza_node_t under
 * a quenza_arch_node_t, and goes through quenza_arch_node_build_slot_tree. Successful builds are
 * checked for degrees, costs and both PU maps. Failing builds are checked for the stderr message
 * and for a node left with no tree and no maps. Merge cases use hand-built trees and compare
 * degrees, scaled costs and leaf counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arch_test_support.h"
#include "quenza.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::synthetic_host;

// Costs follow tree_of: the lowest level costs 1 and each level above costs three times more, so
// three levels give 9, 3, 1.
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
  // Degrees are each level's largest arity, so a package with a core removed still gets four core
  // slots. In the asymmetric case its remaining three cores fill leaves 0 to 5, and leaves 6 and 7
  // stay -1.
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
    // The builder reaches the hardware only through node->node->hwloc_topo, so a bare host holding
    // the borrowed topology is enough; hw owns it for the whole iteration.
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
    // num_slots is the largest OS index plus one, not the PU count. With the gap case's indexes up
    // to 11, that gives 12 slots for 8 PUs.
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
  // HWLOC_UNKNOWN_INDEX is the largest unsigned, so the max_os check rejects it before either map
  // is sized.
  hwloc_get_obj_by_type(topology.get(), HWLOC_OBJ_PU, 1)->os_index = HWLOC_UNKNOWN_INDEX;
  return topology;
}

// hwloc XML of a "broom": below the machine, Package, Die, Core and PU
// levels where each level's first object has `fan` children and every other
// object one. A few PUs thus give every level the degree `fan`.
std::string broom_xml(int fan) {
  static const char *const kTypes[] = {"Machine", "Package", "Die", "Core", "PU"};
  // gp_index 1 is hard-coded for the NUMANode, so counting starts at 2 to keep every gp_index
  // distinct.
  int next_pu = 0, next_gp = 2;
  // A std::function lets the lambda call itself.
  std::function<std::string(int, bool)> object = [&](int level, bool first) {
    // lo is the first PU number of this subtree. Once the children are built, next_pu - 1 is its
    // last, so the cpuset spans exactly the PUs below it.
    const int lo = next_pu;
    std::string children;
    if (level == 4)
      ++next_pu;
    else
      for (int i = 0; i < (first ? fan : 1); ++i) children += object(level + 1, first && i == 0);
    hwloc_bitmap_t set = hwloc_bitmap_alloc();
    hwloc_bitmap_set_range(set, static_cast<unsigned>(lo), next_pu - 1);
    char *cpuset = nullptr;
    hwloc_bitmap_asprintf(&cpuset, set);
    hwloc_bitmap_free(set);
    std::string sets = std::string(" cpuset=\"") + cpuset + "\" complete_cpuset=\"" + cpuset +
                       "\" nodeset=\"0x1\" complete_nodeset=\"0x1\"";
    // Only the machine gets the allowed sets and a NUMANode child, which is placed ahead of the
    // package.
    if (level == 0) {
      sets += std::string(" allowed_cpuset=\"") + cpuset + "\" allowed_nodeset=\"0x1\"";
      children = "<object type=\"NUMANode\" os_index=\"0\"" + sets +
                 " gp_index=\"1\" local_memory=\"1073741824\"/>\n" + children;
    }
    std::free(cpuset);
    // PUs take their own number as OS index, in generation order, while every other object gets 0.
    std::string open = std::string("<object type=\"") + kTypes[level] + "\" os_index=\"" +
                       std::to_string(level == 4 ? lo : 0) + "\"" + sets + " gp_index=\"" +
                       std::to_string(next_gp++) + "\"";
    return children.empty() ? open + "/>\n" : open + ">\n" + children + "</object>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE topology SYSTEM "
         "\"hwloc2.dtd\">\n<topology version=\"2.0\">\n" +
         object(0, true) + "</topology>\n";
}

// The topology of an XML text, filtered as the hardware loader filters.
quenza::HwlocTopology host_from_xml(const std::string &xml) {
  hwloc_topology_t raw = nullptr;
  hwloc_topology_init(&raw);
  quenza::HwlocTopology topology(raw);
  // The length passed counts the terminating NUL of c_str().
  EXPECT_EQ(hwloc_topology_set_xmlbuffer(raw, xml.c_str(), static_cast<int>(xml.size()) + 1), 0);
  hwloc_topology_set_all_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
  hwloc_topology_set_io_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_NONE);
  EXPECT_EQ(hwloc_topology_load(raw), 0);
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
      // 1021 PUs, but degrees 256, 256, 256, 256: 2^32 leaves.
      {"more leaves than an int counts", host_from_xml(broom_xml(256)),
       "Error: host a: its slot tree has more leaves than an int counts\n"},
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
    // Every check in the builder returns before any field is assigned. So the tree stays null,
    // num_slots stays at -1 and os_to_leaf stays empty.
    EXPECT_EQ(node.slot_tree, nullptr);
    EXPECT_EQ(node.num_slots, -1);
    EXPECT_TRUE(node.os_to_leaf.empty());
  }
}

// num_levels comes from the degree count. Costs are given separately, so they need not follow the
// powers of three that tree_of uses.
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
  // In the first case, the switch costs 2 and 1 are each multiplied by the slot tree's top cost 9
  // and by 10, giving 180 and 90, followed by the slot costs 9, 3, 1 unchanged.
  const std::vector<MergeCase> cases = {
      {tree({2, 3}, {2, 1}), tree({2, 4, 2}, {9, 3, 1}), {2, 3, 2, 4, 2}, {180, 90, 9, 3, 1}},
      {tree({2, 2, 2}, {4, 2, 1}), tree({8}, {1}), {2, 2, 2, 8}, {40, 20, 10, 1}},
  };
  for (const auto &c : cases) {
    quenza_arch_tree_t *merged = quenza_arch_tree_merge(&c.switches, &c.slots);
    EXPECT_EQ(merged->num_levels, static_cast<int32_t>(c.degrees.size()));
    EXPECT_EQ(merged->degrees, c.degrees);
    EXPECT_EQ(merged->cost, c.costs);
    // Appending the slot levels below the switch levels multiplies the leaf counts: 6 × 16 in the
    // first case.
    EXPECT_EQ(
        quenza_arch_tree_get_num_leaves(merged),
        quenza_arch_tree_get_num_leaves(&c.switches) * quenza_arch_tree_get_num_leaves(&c.slots));
    quenza_arch_tree_destruct(merged);
  }
  quenza_arch_tree_t switches = tree({2}, {1});
  // A default tree has no levels, so it has no top cost to scale by, and merge returns null before
  // allocating anything.
  quenza_arch_tree_t no_levels;
  EXPECT_EQ(quenza_arch_tree_merge(&switches, &no_levels), nullptr);
}

}  // namespace
