// quenza_rankfile run as a process on a small cluster on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

using quenza::test::ProgramRun;
using quenza::test::read_file;
using quenza::test::ScratchDir;

// The program run against a current-slots file of a scratch directory.
class RankfileRun : public testing::Test {
 protected:
  // Names a current-slots file holding `content`.
  void slots(const std::string &content) {
    setenv("QUENZA_CURRENTSLOTS", dir_.write("current-slots.txt", content).c_str(), 1);
  }

  // Runs the program, after the shell commands `limits` when there are any.
  ProgramRun run(const std::string &limits = "") {
    if (limits.empty()) return quenza::test::run_program({QUENZA_RANKFILE});
    return quenza::test::run_program({"/bin/sh", "-c", limits + " && exec " QUENZA_RANKFILE});
  }

  ScratchDir dir_;
};

// What the hardware loader notes on standard output when it loads the XML
// files of `hosts`, each its own reference.
std::string loader_notes(const std::vector<std::string> &hosts) {
  std::string notes = "Warning: no hwloc diff file found!\n" + std::to_string(hosts.size()) +
                      " hwloc topologies found:\n";
  for (const auto &h : hosts) notes += "\t'" + h + "'\n";
  return notes;
}

// The worked example's cluster: h1 on switch-tree leaf 0, h3 on leaf 5. h3's
// PU OS indexes run 0, 4, 1, 5, 2, 6, 3, 7 in hwloc's logical order.
class RankfileTool : public RankfileRun {
 protected:
  void SetUp() override {
    std::string hw = dir_.mkdir("hw");
    for (const char *h : {"h1", "h2", "h4", "h5"}) host(hw, h, "pack:2 core:2 pu:2");
    host(hw, "h3", "pack:2 core:2 pu:2(indexes=0,4,1,5,2,6,3,7)");
    topofile_ = dir_.write("cluster-nodes.txt", quenza::test::worked_example_text("hw"));
    setenv("QUENZA_TOPOFILE", topofile_.c_str(), 1);
    setenv("QUENZA_PARTITION", "p", 1);
  }

  static void host(const std::string &hw, const std::string &name, const std::string &desc) {
    quenza::HwlocTopology t = quenza::test::synthetic_host(desc);
    quenza::test::write_host_xml(t.get(), hw + "/" + name + ".xml");
  }

  std::string with_paths(std::string text) const {
    for (auto [name, path] : {std::pair<std::string, std::string>{"{topo}", topofile_},
                              {"{slots}", dir_.path() + "/current-slots.txt"}})
      if (auto at = text.find(name); at != std::string::npos) text.replace(at, name.size(), path);
    return text;
  }

  std::string topofile_;
};

TEST_F(RankfileTool, PrintsHostsInSwitchTreeOrderAndPUsInSlotTreeOrder) {
  // h3 before h1, and h3's PUs 1 then 4: in its logical order 4 comes first.
  slots("2 h3 h1 2 2 1 0 4 2 3 1 0 3");
  ProgramRun r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, loader_notes({"h3", "h1"}) + "h1 0\nh1 3\nh3 4\nh3 1\n");
}

TEST_F(RankfileTool, PrintsAPUListedTwiceTwice) {
  slots("1 h2 2 3 0 3 1");
  ProgramRun r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, loader_notes({"h2"}) + "h2 3\nh2 3\n");
}

struct FailureCase {
  const char *label;
  const char *unset;      // a variable to take away, or null
  const char *partition;  // QUENZA_PARTITION, unless null
  std::string slots;
  std::string out;
  std::string err;                 // {topo} and {slots} stand for the files' paths
  const char *topofile = nullptr;  // QUENZA_TOPOFILE, unless null
};

TEST_F(RankfileTool, FailuresEndWithTheFailingCallsStatusAndNoRecord) {
  const std::vector<FailureCase> cases = {
      {"no topology file named", "QUENZA_TOPOFILE", nullptr, "1 h1 1 0 0", "",
       "Error: you need to set QUENZA_TOPOFILE in your environment.\n"},
      {"no partition named", "QUENZA_PARTITION", nullptr, "1 h1 1 0 0", "",
       "Error: you need to set QUENZA_PARTITION in your environment.\n\tIt can be: p\n"},
      {"a partition the topology lacks", nullptr, "x", "1 h1 1 0 0", "",
       "Error: {topo}: no partition is named \"x\"\n\tIt can be: p\n"},
      {"no current-slots file named", "QUENZA_CURRENTSLOTS", nullptr, "", "",
       "You need to set QUENZA_CURRENTSLOTS\n"},
      {"a host outside the partition", nullptr, nullptr, "1 zz 1 0 0", "", ""},
      {"a slot that is no PU of its host", nullptr, nullptr, "1 h1 1 9 0", loader_notes({"h1"}),
       "Error: {slots}: slot 9 of host h1 is not a processing unit of that host\n"},
      {"a topology file that cannot be opened", nullptr, nullptr, "1 h1 1 0 0", "",
       "Cannot open topology file /nonexistent/topology\nfopen: No such file or directory\n",
       "/nonexistent/topology"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    slots(c.slots);
    if (c.unset) unsetenv(c.unset);
    if (c.partition) setenv("QUENZA_PARTITION", c.partition, 1);
    if (c.topofile) setenv("QUENZA_TOPOFILE", c.topofile, 1);
    ProgramRun r = run();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, with_paths(c.err));
  }
}

// The example cluster, or a copy of it that a test may change.
class RankfileExample : public RankfileRun {
 protected:
  void SetUp() override { use(QUENZA_EXAMPLE_CLUSTER); }

  void use(const std::string &cluster) {
    setenv("QUENZA_TOPOFILE", (cluster + "/fabric-nodes.txt").c_str(), 1);
    setenv("QUENZA_PARTITION", "batch", 1);
    setenv("QUENZA_CURRENTSLOTS", (cluster + "/current-slots.txt").c_str(), 1);
  }
};

// The merging's notes on the example fabric, and with them the loader's for
// hosts that share the example's reference topology.
const std::string merging_notes =
    "First node found: 'spine switch 1' (0xe41d2d0300d30001)\n"
    "\t node found: 'spine switch 2' (0xe41d2d0300d30002)\n";
const std::string example_notes = merging_notes + "1 hwloc topologies found:\n\t'batch-host'\n";

// The example cluster's current-slots file: ranks bound to PUs 0, 16, 2 and 18
// of each host, hosts listed in rank order.
TEST_F(RankfileExample, PrintsTheExampleJobsSlots) {
  ProgramRun r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string records;
  for (const char *host : {"node02", "node09", "node06", "node05"})
    for (const char *pu : {"0", "2", "16", "18"}) records += std::string(host) + " " + pu + "\n";
  EXPECT_EQ(r.out, example_notes + records);
}

struct NoPairsCase {
  const char *label;
  std::string slots;
  int status;
  std::string records;
  std::string err;
};

// A host may be listed with no slot at all: it has nothing to sort and
// nothing to print.
TEST_F(RankfileExample, AHostWithoutPairsPrintsNoSlot) {
  const NoPairsCase cases[] = {
      {"the only host", "1 node09 0", 0, "", ""},
      {"before a host with pairs", "2 node09 node02 0 2 2 0 0 1", 0, "node02 0\nnode02 2\n", ""},
      {"after a host with pairs", "2 node02 node09 2 0 16 0 2 1", 255, "",
       "Oups: the same number of cores by node is needed!\n"},
  };
  for (const NoPairsCase &c : cases) {
    SCOPED_TRACE(c.label);
    slots(c.slots);
    ProgramRun r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, example_notes + c.records);
    EXPECT_EQ(r.err, c.err);
  }
}

// A PU whose OS index is one below the largest an int holds makes node09's
// slot maps ask for 2^31 - 1 entries, 8 GB, which a machine that overcommits
// hands out. The program's address space is capped well below that, so the
// allocation fails wherever it runs.
TEST_F(RankfileExample, RunningOutOfMemorySaysForWhat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer a failed operator new ends the process with the "
                  "sanitizer's own report instead of throwing std::bad_alloc, and its shadow "
                  "memory cannot live under an address-space cap";
#endif
  const std::string cluster = dir_.path() + "/cluster";
  std::filesystem::copy(QUENZA_EXAMPLE_CLUSTER, cluster, std::filesystem::copy_options::recursive);
  std::string xml = read_file(cluster + "/hw/batch-host.xml");
  const std::string last_pu = "os_index=\"31\"";
  const auto at = xml.find(last_pu);
  ASSERT_NE(at, std::string::npos);
  xml.replace(at, last_pu.size(), "os_index=\"2147483646\"");
  std::filesystem::remove(cluster + "/hw/node09.diff.xml");
  dir_.write("cluster/hw/node09.xml", xml);
  use(cluster);

  ProgramRun r = run("ulimit -v 1048576");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Error: out of memory for the slot maps of host node09 (2147483647 entries)\n");
  EXPECT_EQ(r.out, merging_notes + "2 hwloc topologies found:\n\t'node09'\n\t'batch-host'\n");
}

}  // namespace
