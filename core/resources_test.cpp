/*
 * Tests the two C entry points that give a built architecture its resources, using the worked
 * example's switch tree and synthetic hardware written as one XML file per host. Each test sets up
 * the hardware, builds the architecture, and for current resources writes a current-slots file. As
 * the cases show, that file gives the host count, the names, one pair count per host, and then the
 * slot and rank of every pair, host by host. A refusal is checked through its return code, its
 * standard-error text and an untouched leaf table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arch_test_support.h"
#include "quenza.h"
#include "switch_tree.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenza::test::Fabric;
using quenza::test::ScratchDir;
using quenza::test::synthetic_host;
using quenza::test::worked_example;
using Leaves = std::vector<int32_t>;

// The worked example's five hosts (switch leaves h1 0, h2 1, h5 3, h4 4,
// h3 5), each with two packages of two cores of two PUs unless a test gives
// it other hardware, and g1, a host of the other partition without hardware.
class Resources : public testing::Test {
 protected:
  // Every host starts with eight PUs whose OS indexes follow their order. A test overrides a
  // host's file before its resources are set, which is when the files are loaded.
  void SetUp() override {
    hw_ = dir_.mkdir("hw");
    for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) hardware(h, "pack:2 core:2 pu:2");
  }

  void hardware(const std::string &host, const std::string &description,
                const std::vector<unsigned> &keep_pus = {}) {
    quenza::HwlocTopology t = synthetic_host(description, keep_pus);
    quenza::test::write_host_xml(t.get(), hw_ + "/" + host + ".xml");
  }
  // Without its file, loading that host's hardware fails; the refusal naming h4 shows the
  // resulting message.
  void no_hardware(const std::string &host) { std::remove((hw_ + "/" + host + ".xml").c_str()); }

  // The built architecture, before its resources.
  void build(int slots_are_leaves) {
    Fabric f;
    worked_example(f);
    // The refusals show that a file naming g1 is refused without a message, just like a host the
    // topology lacks.
    quenza::test::host(f, "g1", {1});  // a host of the other partition
    arch_->topology = f.release();
    arch_->topology->hwloc_path = hw_;
    arch_->topology->topology_path.reset(strdup((dir_.path() + "/cluster-nodes.txt").c_str()));
    // 0 keeps whole hosts as leaves; 1 gives one leaf per PU and joins the slot tree to the switch
    // tree.
    arch_->slots_are_leaves = slots_are_leaves;
    ASSERT_EQ(quenza::extract_switch_tree(*arch_->topology, 0, *arch_),
              quenza::SwitchTreeOutcome::kComplete);
  }

  std::string slots_file(const std::string &content) {
    std::string path = dir_.write("current-slots.txt", content);
    // Overwriting the variable lets each case within one test point the reader at its own file.
    setenv("QUENZA_CURRENTSLOTS", path.c_str(), 1);
    return path;
  }

  Captured current(const std::string &content, int *rc) {
    slots_file(content);
    return capture([&] { *rc = quenza_arch_set_current_resources(arch_.get()); });
  }
  Captured global(int *rc) {
    return capture([&] { *rc = quenza_arch_set_global_resources(arch_.get()); });
  }

  // This dereferences the look-up's result, so it suits only hosts that the switch tree holds.
  quenza_arch_node_t &host(const std::string &name) { return *arch_->hosts_by_name.find(name); }
  std::string leaf_host(int32_t leaf) { return arch_->leaf_table.at(leaf).node->name; }
  int32_t leaf_slot(int32_t leaf) { return arch_->leaf_table.at(leaf).slot; }

  // Every leaf in use names a host and slot whose maps lead back to it, and
  // with current resources its rank is the one the file gives there.
  void expect_slot_leaves_agree() {
    // The joined tree has six switch leaves times the shared slot-tree leaf count L, so this
    // division gives L. For example, 48 / 6 = 8 with eight PUs per host. Each leaf is then checked
    // against h * L + s.
    const int32_t per_host = quenza_arch_tree_get_num_leaves(arch_->tree.get()) / 6;
    for (int32_t leaf : arch_->current_leaves) {
      const quenza_arch_node_slot_t &entry = arch_->leaf_table.at(leaf);
      ASSERT_NE(entry.node, nullptr) << leaf;
      EXPECT_EQ(entry.node->switch_leaf, leaf / per_host) << leaf;
      const int32_t slot_leaf = entry.node->os_to_leaf.at(entry.slot);
      EXPECT_EQ(slot_leaf, leaf % per_host) << leaf;
      EXPECT_EQ(entry.node->leaf_to_os.at(slot_leaf), entry.slot) << leaf;
    }
  }

  ScratchDir dir_;
  std::string hw_;
  std::unique_ptr<quenza_arch_t> arch_ = std::make_unique<quenza_arch_t>();
};

TEST_F(Resources, CurrentWithoutSlotsListsHostsInFileOrder) {
  build(0);
  int rc = -9;
  // The pairs read as slot then rank: h3 has (0,0) and (1,2), and h1 has (0,1) and (1,3). Leaves
  // follow file order, so h3's switch leaf 5 comes before h1's leaf 0.
  Captured c = current("2 h3 h1 2 2 0 0 1 2 0 1 1 3", &rc);
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(arch_->num_current_leaves, 2);
  EXPECT_EQ(arch_->current_leaves, (Leaves{5, 0}));
  // There is one entry per switch leaf, and slot -1 marks a leaf that stands for a whole host.
  EXPECT_EQ(arch_->leaf_table.size(), 6u);
  EXPECT_EQ(leaf_host(5), "h3");
  EXPECT_EQ(leaf_slot(5), -1);
  EXPECT_EQ(leaf_host(0), "h1");
  EXPECT_EQ(host("h3").num_current_slots, 2);
  EXPECT_EQ(host("h1").num_current_slots, 2);
  EXPECT_EQ(host("h3").current_slots, (Leaves{0, 1}));
  EXPECT_EQ(host("h3").leaf_ranks.at(0), 0);
  EXPECT_EQ(host("h3").leaf_ranks.at(1), 2);
  EXPECT_EQ(host("h1").leaf_ranks.at(0), 1);
  EXPECT_EQ(host("h1").leaf_ranks.at(1), 3);
  // Without slots the tree stays the switch tree.
  EXPECT_EQ(arch_->tree->degrees, (Leaves{2, 3}));
}

TEST_F(Resources, CurrentCountsMayStartWithAnEmptyHost) {
  build(0);
  int rc = -9;
  // The counts are 0, 2, 2. The leading 0 leaves the shared count unset, so the first 2 fixes it.
  // h1 still gets its leaf despite having no pairs.
  Captured c = current("3 h1 h2 h3 0 2 2 0 0 1 1 0 2 1 3", &rc);
  EXPECT_EQ(rc, 0) << c.err;
  EXPECT_EQ(arch_->current_leaves, (Leaves{0, 1, 5}));
  EXPECT_EQ(host("h1").num_current_slots, 0);
}

TEST_F(Resources, TwoPairsOnOneSlotKeepTheLaterRank) {
  hardware("h1", "pack:2 core:2 pu:2(indexes=0,4,1,5,2,6,3,7)");
  build(0);
  int rc = -9;
  // Both pairs name OS index 4, which is the second PU in the index list. So slot-tree leaf 1
  // appears twice, and its rank is written twice.
  Captured c = current("1 h1 2 4 7 4 9", &rc);
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(host("h1").current_slots, (Leaves{1, 1}));
  EXPECT_EQ(host("h1").leaf_ranks.at(1), 9);
}

struct RefusedCase {
  const char *label;
  std::string content;
  std::string err;  // "@" stands for the current-slots file's path
};

TEST_F(Resources, CurrentRefusals) {
  // h2's OS indexes skip 4 to 7, so its slot 5 names no PU; h4 loses its hardware file.
  hardware("h2", "pack:2 core:2 pu:2(indexes=0,1,2,3,8,9,10,11)");
  no_hardware("h4");
  const std::vector<RefusedCase> cases = {
      {"a host the topology lacks", "1 zz 1 0 0", ""},
      {"a host of another partition", "2 h1 g1 1 1 0 0 0 1", ""},
      {"counts 2 then 0", "2 h1 h3 2 0 0 0 1 1",
       "Oups: the same number of cores by node is needed!\n"},
      {"the slot of an unbound process", "1 h1 1 -1 0",
       "Error: @: slot -1 of host h1 is not a processing unit of that host\n"},
      {"a slot beyond the host's PUs", "1 h1 1 8 0",
       "Error: @: slot 8 of host h1 is not a processing unit of that host\n"},
      {"a slot in a gap of the OS indexes", "1 h2 1 5 0",
       "Error: @: slot 5 of host h2 is not a processing unit of that host\n"},
      {"a host named twice", "2 h1 h1 1 1 0 0 1 1", "Error: @: host h1 is named twice\n"},
      {"a host without hardware topology", "1 h4 1 0 0", "Error: host h4: no hardware topology\n"},
      {"a file the reader refuses", "1 h1 1 0", "Cannot read rank number\nfscanf: Success\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh architecture per case keeps each case from starting on whatever the previous one
    // left.
    arch_ = std::make_unique<quenza_arch_t>();
    build(0);
    std::string path = slots_file(c.content);
    int rc = 0;
    Captured out = capture([&] { rc = quenza_arch_set_current_resources(arch_.get()); });
    EXPECT_EQ(rc, -1);
    std::string err = c.err;
    if (auto at = err.find('@'); at != std::string::npos) err.replace(at, 1, path);
    EXPECT_EQ(out.err, err);
    // Every refusal happens before the leaf table is assigned, so both stay as empty as build left
    // them.
    EXPECT_TRUE(arch_->current_leaves.empty());
    EXPECT_TRUE(arch_->leaf_table.empty());
  }
}

TEST_F(Resources, NeedTheCurrentSlotsVariableAndABuiltArchitecture) {
  int rc = 0;
  // Before build the architecture has no tree, so the check fails before any file is read.
  Captured unbuilt = capture([&] { rc = quenza_arch_set_current_resources(arch_.get()); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(unbuilt.err, "Error: the architecture has no switch tree: build it first\n");
  build(0);
  unsetenv("QUENZA_CURRENTSLOTS");
  Captured unset = capture([&] { rc = quenza_arch_set_current_resources(arch_.get()); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(unset.err, "You need to set QUENZA_CURRENTSLOTS\n");
}

TEST_F(Resources, CurrentWithSlotsFollowsEachPairsSlotNumber) {
  hardware("h3", "pack:2 core:2 pu:2(indexes=0,4,1,5,2,6,3,7)");
  build(1);
  int rc = -9;
  // The pairs are h3 (1,10), (0,11) and h1 (5,12). With eight slot-tree leaves per host, h3's OS 0
  // becomes 5 * 8 + 0 = 40 and h1's OS 5 becomes 0 * 8 + 5 = 5.
  Captured c = current("2 h3 h1 2 1 1 10 0 11 5 12", &rc);
  ASSERT_EQ(rc, 0) << c.err;
  // h3 sits on switch leaf 5 and its OS index 1 on slot-tree leaf 2.
  EXPECT_EQ(arch_->current_leaves, (Leaves{42, 40, 5}));
  EXPECT_EQ(arch_->num_current_leaves, 3);
  // Six switch leaves times eight PU leaves give 48 entries.
  EXPECT_EQ(arch_->leaf_table.size(), 48u);
  EXPECT_EQ(leaf_host(42), "h3");
  EXPECT_EQ(leaf_slot(42), 1);
  EXPECT_EQ(leaf_slot(40), 0);
  EXPECT_EQ(leaf_host(5), "h1");
  EXPECT_EQ(leaf_slot(5), 5);
  EXPECT_EQ(host("h3").current_slots, (Leaves{2, 0}));
  EXPECT_EQ(host("h3").leaf_ranks.at(2), 10);
  expect_slot_leaves_agree();
  // These are the switch tree's degrees 2, 3 followed by those of h3, the file's first host: 2, 2,
  // 2.
  EXPECT_EQ(arch_->tree->degrees, (Leaves{2, 3, 2, 2, 2}));
  EXPECT_EQ(arch_->tree->cost, (Leaves{180, 90, 9, 3, 1}));
}

TEST_F(Resources, WithSlotsTheTreeJoinsTheFirstHostsSlotTree) {
  // Every slot tree has 16 leaves: h1's in levels of 4, 2, 2, the others' of
  // 2, 4, 2. Current resources take the file's first host, h3; global ones
  // the switch tree's first, h1.
  for (const char *h : {"h2", "h3", "h4", "h5"}) hardware(h, "pack:2 core:4 pu:2");
  hardware("h1", "pack:4 core:2 pu:2");
  build(1);
  int rc = -9;
  Captured c = current("2 h3 h1 1 1 0 0 0 1", &rc);
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(arch_->tree->degrees, (Leaves{2, 3, 2, 4, 2}));

  arch_ = std::make_unique<quenza_arch_t>();
  build(1);
  c = global(&rc);
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(arch_->tree->degrees, (Leaves{2, 3, 4, 2, 2}));
}

TEST_F(Resources, WithSlotsHostsMustShareTheirSlotTreeLeafCount) {
  hardware("h2", "pack:2 core:4 pu:2");
  build(1);
  int rc = 0;
  // h1's slot tree has eight leaves and h2's has sixteen, so sizing fails and prints nothing.
  Captured c = current("2 h1 h2 1 1 0 0 0 1", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(c.err, "");
}

TEST_F(Resources, GlobalWithoutSlotsTakesEveryHostWithAllItsPUs) {
  // h2's eight PUs reach OS index 11: the indexes no PU carries are no slots.
  hardware("h2", "pack:2 core:2 pu:2(indexes=0,1,2,3,8,9,10,11)");
  build(0);
  int rc = -9;
  Captured c = global(&rc);
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(arch_->current_leaves, (Leaves{0, 1, 3, 4, 5}));
  for (quenza_arch_node_t *h : arch_->hosts_by_name) {
    EXPECT_EQ(h->num_current_slots, 8) << h->name;
    // Global resources set only the count, never the current slots or the ranks.
    EXPECT_TRUE(h->current_slots.empty()) << h->name;
    EXPECT_TRUE(h->leaf_ranks.empty()) << h->name;
  }
  // num_slots spans OS indexes 0 to 11, while the current count covers only the eight PUs.
  EXPECT_EQ(host("h2").num_slots, 12);
}

TEST_F(Resources, GlobalWithoutSlotsNeedsEqualPUCounts) {
  // Here h5 has sixteen PUs against eight on every other host.
  hardware("h5", "pack:2 core:4 pu:2");
  build(0);
  int rc = 0;
  Captured c = global(&rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(c.err, "Oups: the same number of cores by node is needed!\n");
}

TEST_F(Resources, GlobalWithSlotsGivesOneLeafPerPUAndSkipsGaps) {
  hardware("h2", "pack:2 core:2 pu:2(indexes=0,1,2,3,8,9,10,11)");
  build(1);
  int rc = -9;
  Captured c = global(&rc);
  ASSERT_EQ(rc, 0) << c.err;
  // Five hosts times eight PUs give 40; the gaps in h2's indexes add no leaves.
  EXPECT_EQ(arch_->num_current_leaves, 40);
  EXPECT_EQ(arch_->current_leaves.size(), 40u);
  expect_slot_leaves_agree();
  std::vector<int32_t> h2_slots;
  // h2 sits on switch leaf 1, so its leaves are 8 to 15, one per PU in slot-tree order, each
  // holding that PU's OS index.
  for (int32_t leaf = 8; leaf < 16; ++leaf) h2_slots.push_back(leaf_slot(leaf));
  EXPECT_EQ(h2_slots, (Leaves{0, 1, 2, 3, 8, 9, 10, 11}));
  EXPECT_EQ(arch_->tree->cost, (Leaves{180, 90, 9, 3, 1}));
}

}  // namespace
