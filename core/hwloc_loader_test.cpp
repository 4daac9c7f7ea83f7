#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hwloc_fixtures.h"
#include "quenza.h"
#include "test_support.h"

namespace quenza::test {
namespace {

constexpr const char *kHost = "pack:2 core:2 pu:2";

// A topology built in memory: the file "t-nodes.txt" in a scratch directory,
// whose hardware directory "hw" lies beside it.
class HwlocLoaderTest : public testing::Test {
 protected:
  HwlocLoaderTest() : hw_(dir_.mkdir("hw")) {
    topology_->topology_path.reset(strdup((dir_.path() + "/t-nodes.txt").c_str()));
    topology_->hwloc_path = "hw";
  }

  quenza_node_t *add(const std::string &id, quenza_node_type_t type,
                     std::optional<std::string> hostname) {
    auto node = std::make_unique<quenza_node_t>();
    node->physical_id = id;
    node->type = type;
    node->hostname = std::move(hostname);
    return topology_->nodes.append(id, std::move(node));
  }
  quenza_node_t *host(const std::string &name) { return add(name + "-id", QUENZA_NODE_HOST, name); }

  void own_xml(const std::string &host) {
    fixtures::write_host_xml(hw(host + ".xml"), kHost, host);
  }
  void diff_to(const std::string &host, const std::string &refname) {
    fixtures::write_host_diff(hw(host + ".diff.xml"), kHost, "ref", host, refname);
  }
  std::string hw(const std::string &name) const { return hw_ + "/" + name; }

  Captured load(int count = 0, quenza_node_t **list = nullptr) {
    return capture([&] { result_ = quenza_topology_load_hwloc(topology_.get(), count, list); });
  }
  // Null for a node left without a topology, so that a check fails, not the run.
  const char *root_host_name(hwloc_topology_t t) {
    return t ? hwloc_obj_get_info_by_name(hwloc_get_root_obj(t), "HostName") : nullptr;
  }

  ScratchDir dir_;
  std::string hw_;
  std::unique_ptr<quenza_topology_t> topology_ = std::make_unique<quenza_topology_t>();
  int result_ = -2;
};

// The XML of a host of two packages, each of one core of two PUs, where only
// the first package's PUs are allowed, with a network card below the machine.
std::string restricted_host_with_card() {
  hwloc_topology_t raw = nullptr;
  EXPECT_EQ(hwloc_topology_init(&raw), 0);
  HwlocTopology topology(raw);
  EXPECT_EQ(hwloc_topology_set_synthetic(raw, "pack:2 core:1 pu:2"), 0);
  EXPECT_EQ(hwloc_topology_set_flags(raw, HWLOC_TOPOLOGY_FLAG_INCLUDE_DISALLOWED), 0);
  EXPECT_EQ(hwloc_topology_load(raw), 0);
  std::unique_ptr<hwloc_bitmap_s, void (*)(hwloc_bitmap_t)> allowed(hwloc_bitmap_alloc(),
                                                                    hwloc_bitmap_free);
  hwloc_bitmap_set_range(allowed.get(), 0, 1);
  EXPECT_EQ(hwloc_topology_allow(raw, allowed.get(), nullptr, HWLOC_ALLOW_FLAG_CUSTOM), 0);
  char *buffer = nullptr;
  int length = 0;
  EXPECT_EQ(hwloc_topology_export_xmlbuffer(raw, &buffer, &length, 0), 0);
  std::string xml(buffer ? buffer : "");
  hwloc_free_xmlbuffer(raw, buffer);
  // hwloc has no call that adds an I/O object; it goes last among the
  // machine's children, before the machine's closing tag.
  std::size_t machine_end = xml.rfind("</object>");
  EXPECT_NE(machine_end, std::string::npos);
  xml.insert(machine_end,
             "<object type=\"PCIDev\" gp_index=\"999\" pci_busid=\"0000:00:01.0\" "
             "pci_type=\"0200 [8086:1234] [0000:0000] 01\" pci_link_speed=\"0.000000\"/>\n");
  return xml;
}

// Slot trees are built from what the loader keeps: every PU, allowed or not;
// no level that only repeats its parent; no I/O object.
TEST_F(HwlocLoaderTest, ReferenceKeepsDisallowedPUsButNoIOOrRepeatedLevels) {
  dir_.write("hw/r.xml", restricted_host_with_card());
  quenza_node_t *r = host("r");

  load();
  EXPECT_EQ(result_, 0);
  ASSERT_NE(r->hwloc_topo, nullptr);
  EXPECT_EQ(hwloc_get_nbobjs_by_type(r->hwloc_topo, HWLOC_OBJ_PU), 4);
  EXPECT_EQ(hwloc_topology_get_depth(r->hwloc_topo), 3);  // machine, core, PU
  EXPECT_EQ(hwloc_get_nbobjs_by_type(r->hwloc_topo, HWLOC_OBJ_PCI_DEVICE), 0);
}

TEST_F(HwlocLoaderTest, HostsShareTheReferenceTheirDiffFilesName) {
  own_xml("ref");
  diff_to("a", "ref.xml");
  diff_to("b", "ref.xml");
  own_xml("c");
  quenza_node_t *a = host("a");
  quenza_node_t *sw = add("sw", QUENZA_NODE_SWITCH, "sw");  // has no file and needs none
  quenza_node_t *b = host("b");
  quenza_node_t *c = host("c");

  Captured c_out = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c_out.out, "2 hwloc topologies found:\n\t'ref'\n\t'c'\n");
  EXPECT_EQ(c_out.err, "");
  EXPECT_EQ(topology_->hwloc_topo_names, (std::vector<std::string>{"ref", "c"}));
  ASSERT_EQ(topology_->hwloc_topos.size(), 2u);
  EXPECT_EQ(a->hwloc_topo_idx, 0);
  EXPECT_EQ(b->hwloc_topo_idx, 0);
  EXPECT_EQ(c->hwloc_topo_idx, 1);
  EXPECT_EQ(a->hwloc_topo, topology_->hwloc_topos[0].get());
  EXPECT_EQ(b->hwloc_topo, a->hwloc_topo);
  EXPECT_EQ(c->hwloc_topo, topology_->hwloc_topos[1].get());
  ASSERT_NE(a->hwloc_topo, nullptr);
  // The reference itself is loaded, never the differences applied to it.
  EXPECT_STREQ(root_host_name(a->hwloc_topo), "ref");
  EXPECT_STREQ(root_host_name(c->hwloc_topo), "c");
  EXPECT_EQ(sw->hwloc_topo_idx, -1);
  EXPECT_EQ(sw->hwloc_topo, nullptr);
}

TEST_F(HwlocLoaderTest, HostNamedLikeAReferenceSharesIt) {
  own_xml("ref");
  diff_to("a", "ref.xml");
  quenza_node_t *a = host("a");
  quenza_node_t *ref = host("ref");

  Captured c = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "1 hwloc topologies found:\n\t'ref'\n");
  EXPECT_EQ(ref->hwloc_topo_idx, 0);
  EXPECT_EQ(ref->hwloc_topo, a->hwloc_topo);
}

TEST_F(HwlocLoaderTest, HostWithNeitherFileIsToldAndLeftBare) {
  quenza_node_t *x = host("x");

  Captured c = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Missing hwloc file: " + hw("x.xml") +
                       "\nWarning: no topology for x\n"
                       "Warning: no hwloc diff file found!\n"
                       "1 hwloc topologies found:\n\t'x'\n");
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(x->hwloc_topo_idx, -1);
  EXPECT_EQ(x->hwloc_topo, nullptr);
  ASSERT_EQ(topology_->hwloc_topos.size(), 1u);
  EXPECT_EQ(topology_->hwloc_topos[0], nullptr);
}

TEST_F(HwlocLoaderTest, OnlyTheFirstOfTwoHostsWithAMissingReferenceKeepsNoIndex) {
  diff_to("a", "gone.xml");
  diff_to("b", "gone.xml");
  quenza_node_t *a = host("a");
  quenza_node_t *b = host("b");

  Captured c = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Warning: no topology for gone\n1 hwloc topologies found:\n\t'gone'\n");
  EXPECT_EQ(a->hwloc_topo_idx, -1);
  EXPECT_EQ(b->hwloc_topo_idx, 0);
  EXPECT_EQ(a->hwloc_topo, nullptr);
  EXPECT_EQ(b->hwloc_topo, nullptr);
}

// A diff file counts only for the reference it names: the last four
// characters of that name are dropped whatever they are (".xml" alone names
// the file of the empty reference name), and a name too short for that leaves
// the host to its own file, as a diff hwloc rejects does.
TEST_F(HwlocLoaderTest, ReferenceNameOfTheDiffFile) {
  own_xml("ref");
  own_xml("a");
  own_xml("b");
  dir_.write("hw/a.diff.xml", "this is no XML at all");
  diff_to("b", "ab");
  diff_to("c", "ref.XML");
  fixtures::write_host_xml(hw(".xml"), kHost, "nameless");
  diff_to("d", ".xml");
  quenza_node_t *a = host("a");
  quenza_node_t *b = host("b");
  quenza_node_t *c = host("c");
  quenza_node_t *d = host("d");

  Captured out = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(out.out, "Warning: " + hw("b.diff.xml") +
                         " names no reference topology file\n"
                         "4 hwloc topologies found:\n\t'a'\n\t'b'\n\t'ref'\n\t''\n");
  EXPECT_EQ(out.err, "");
  EXPECT_STREQ(root_host_name(a->hwloc_topo), "a");
  EXPECT_STREQ(root_host_name(b->hwloc_topo), "b");
  EXPECT_STREQ(root_host_name(c->hwloc_topo), "ref");
  EXPECT_STREQ(root_host_name(d->hwloc_topo), "nameless");
}

TEST_F(HwlocLoaderTest, EveryNodeThatIsNotASwitchIsLoaded) {
  own_xml("u");
  own_xml("");  // a host with an empty name reads the files named by their extensions alone
  quenza_node_t *unset = add("u", QUENZA_NODE_UNSET, "u");
  quenza_node_t *odd = add("odd", 7, "");
  // A virtual node of such nodes has no host name and no hardware of its own.
  quenza_node_t *virt = add("virtual0", QUENZA_NODE_UNSET, std::nullopt);

  Captured c = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Warning: no hwloc diff file found!\n2 hwloc topologies found:\n\t'u'\n\t''\n");
  EXPECT_EQ(unset->hwloc_topo_idx, 0);
  EXPECT_EQ(odd->hwloc_topo_idx, 1);
  EXPECT_NE(odd->hwloc_topo, nullptr);
  EXPECT_EQ(virt->hwloc_topo_idx, -1);
}

TEST_F(HwlocLoaderTest, AllSwitchTopologyLoadsNothing) {
  add("s1", QUENZA_NODE_SWITCH, std::nullopt);
  add("s2", QUENZA_NODE_SWITCH, "s2");

  Captured c = load();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Warning: no hwloc diff file found!\n0 hwloc topologies found:\n");
  EXPECT_TRUE(topology_->hwloc_topos.empty());
}

TEST_F(HwlocLoaderTest, CountSelectsTheNodeList) {
  own_xml("a");
  own_xml("b");
  quenza_node_t *a = host("a");
  quenza_node_t *b = host("b");
  quenza_node_t *list[] = {b, a};

  Captured c = load(1, list);
  EXPECT_EQ(c.out, "Warning: no hwloc diff file found!\n1 hwloc topologies found:\n\t'b'\n");
  EXPECT_EQ(b->hwloc_topo_idx, 0);
  EXPECT_EQ(a->hwloc_topo_idx, -1);
}

TEST_F(HwlocLoaderTest, NegativeCountProcessesNoNode) {
  own_xml("a");
  quenza_node_t *a = host("a");

  Captured c = load(-1);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Warning: no hwloc diff file found!\n0 hwloc topologies found:\n");
  EXPECT_EQ(a->hwloc_topo_idx, -1);
}

TEST_F(HwlocLoaderTest, FailedLoadStopsAndKeepsWhatWasLoaded) {
  own_xml("a");
  diff_to("b-src", "ref.xml");
  // hwloc takes a diff file for a topology when the file is named, and fails
  // only when it loads it.
  std::rename(hw("b-src.diff.xml").c_str(), hw("b.xml").c_str());
  quenza_node_t *a = host("a");
  quenza_node_t *b = host("b");
  quenza_node_t *late = host("late");

  Captured c = load();
  EXPECT_EQ(result_, -1);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "hwloc_topology_load failed\n");
  EXPECT_EQ(topology_->hwloc_topo_names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a->hwloc_topo_idx, 0);
  // The topology owns what the failed call loaded, so the node's handle stays valid.
  ASSERT_FALSE(topology_->hwloc_topos.empty());
  EXPECT_EQ(a->hwloc_topo, topology_->hwloc_topos[0].get());
  EXPECT_STREQ(root_host_name(a->hwloc_topo), "a");
  EXPECT_EQ(b->hwloc_topo_idx, -1);
  EXPECT_EQ(late->hwloc_topo_idx, -1);
}

// A later call finds the references of an earlier one where they were: a
// host naming one gets its handle, not whatever lies at that index of the
// new call's own loads.
TEST_F(HwlocLoaderTest, SecondCallKeepsTheEarlierReferences) {
  own_xml("a");
  own_xml("b");
  quenza_node_t *a = host("a");
  capture([&] { EXPECT_EQ(quenza_topology_load_hwloc(topology_.get(), 0, nullptr), 0); });
  hwloc_topology_t first = a->hwloc_topo;
  quenza_node_t *b = host("b");
  quenza_node_t *list[] = {b, a};

  Captured c = load(2, list);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(c.out, "Warning: no hwloc diff file found!\n2 hwloc topologies found:\n\t'a'\n\t'b'\n");
  ASSERT_EQ(topology_->hwloc_topos.size(), 2u);
  EXPECT_EQ(a->hwloc_topo, first);
  EXPECT_EQ(topology_->hwloc_topos[0].get(), first);
  EXPECT_EQ(b->hwloc_topo_idx, 1);
  EXPECT_STREQ(root_host_name(b->hwloc_topo), "b");
}

TEST_F(HwlocLoaderTest, MissingHardwareDirectoryChangesNothing) {
  host("a");
  topology_->hwloc_path.reset();
  Captured none = load();
  EXPECT_EQ(result_, -1);
  EXPECT_EQ(none.out, "No hwloc directory recorded in the topology\n");

  topology_->hwloc_path = "absent";
  Captured absent = load();
  EXPECT_EQ(result_, -1);
  EXPECT_EQ(absent.out, "Directory (" + dir_.path() + "/absent) to hwloc does not exist\n");
  EXPECT_EQ(absent.err, "");
  EXPECT_TRUE(topology_->hwloc_topo_names.empty());
}

// The hardware directory is found from the topology's own path, whatever the
// working directory is.
TEST_F(HwlocLoaderTest, HardwareDirectoryIsRelativeToTheTopologyFile) {
  own_xml("a");
  struct Case {
    std::string topology_path, hwloc_path;
  } cases[] = {
      {dir_.path() + "/t-nodes.txt", "hw"},
      {"/nowhere/t-nodes.txt", hw_},
      {"t-nodes.txt", "hw"},  // no '/': below the working directory
      {"t-nodes.txt", "./hw/"},
  };
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  for (const Case &c : cases) {
    auto t = std::make_unique<quenza_topology_t>();
    t->topology_path.reset(strdup(c.topology_path.c_str()));
    t->hwloc_path = c.hwloc_path;
    auto node = std::make_unique<quenza_node_t>();
    node->hostname = "a";
    quenza_node_t *n = t->nodes.append("a", std::move(node));
    capture([&] { EXPECT_EQ(quenza_topology_load_hwloc(t.get(), 0, nullptr), 0); });
    EXPECT_EQ(n->hwloc_topo_idx, 0) << c.topology_path << " " << c.hwloc_path;
    EXPECT_NE(n->hwloc_topo, nullptr) << c.topology_path << " " << c.hwloc_path;
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace quenza::test
