#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "hwloc_fixtures.h"
#include "run_program.h"
#include "test_support.h"

namespace quenza::test {
namespace {

namespace fs = std::filesystem;

const std::string kTestdata = QUENZA_DRAW_TESTDATA;

ProgramRun draw(std::vector<std::string> args) {
  args.insert(args.begin(), QUENZA_DRAW);
  return run_program(args);
}

std::set<std::string> entries(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The document at `path`, which must be JSON.
nlohmann::json document(const std::string &path) {
  std::string text = read_file(path);
  EXPECT_TRUE(nlohmann::json::accept(text)) << path << ": " << text;
  return nlohmann::json::parse(text, nullptr, false);
}

// A topology file of two hosts cabled to two twin leaf switches, beside a
// hardware directory "hw" in which both hosts name one reference topology.
class QuenzaDrawTest : public testing::Test {
 protected:
  std::string add_topology(const std::string &name) {
    return dir_.write(name, read_file(kTestdata + "/twins-nodes.txt"));
  }
  void add_hardware() {
    fixtures::write_host_xml(hw("compute.xml"), "pack:2 core:2 pu:2", "compute");
    for (const char *host : {"h1", "h2"})
      fixtures::write_host_diff(hw(std::string(host) + ".diff.xml"), "pack:2 core:2 pu:2",
                                "compute", host, "compute.xml");
  }
  std::string hw(const std::string &name) {
    fs::create_directories(dir_.path() + "/hw");
    return dir_.path() + "/hw/" + name;
  }
  std::string path(const std::string &name) const { return dir_.path() + "/" + name; }

  ScratchDir dir_;
};

const char *kUsage = "Usage: quenza_draw <path to topology directory>\n";

TEST_F(QuenzaDrawTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 255, "", kUsage},
      {{"a", "b"}, 255, "", kUsage},
      {{"--help"}, 0, kUsage, ""},
      {{"--help", "x"}, 255, "", kUsage},
      {{"-h"}, 255, "", "Error: Cannot open the directory <-h>.\n"},
      {{"--helpful"}, 255, "", "Error: Cannot open the directory <--helpful>.\n"},
      {{path("absent")}, 255, "", "Error: Cannot open the directory <" + path("absent") + ">.\n"},
      {{dir_.path()}, 0, "", ""},  // no topology file: nothing to do
  };
  for (const Case &c : cases) {
    ProgramRun run = draw(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, c.status) << label;
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err, c.err) << label;
  }
  EXPECT_TRUE(entries(dir_.path()).empty());
}

TEST_F(QuenzaDrawTest, DocumentWithVirtualNodesIsWrittenWhole) {
  add_topology("twins-nodes.txt");
  add_hardware();

  ProgramRun run = draw({dir_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "First node found: 'leaf switch' (s1)\n"
            "\t node found: 'leaf switch' (s2)\n"
            "1 hwloc topologies found:\n"
            "\t'compute'\n");
  EXPECT_EQ(read_file(path("twins-draw.json")), read_file(kTestdata + "/twins-draw.json"));
  document(path("twins-draw.json"));
}

TEST_F(QuenzaDrawTest, DrawsEveryEntryNamedLikeATopologyFileButDirectories) {
  add_hardware();
  add_topology("b-nodes.txt");
  add_topology("a-nodes.txt.bak");
  dir_.write("sub-nodes.txt/b-nodes.txt", "not read");
  dir_.write("c-nodes.tx", "not read");
  std::string elsewhere =
      dir_.write("elsewhere/real.txt", read_file(kTestdata + "/twins-nodes.txt"));
  fs::create_symlink(elsewhere, path("link-nodes.txt"));

  // A trailing slash doubles the one the tool puts in: the same files.
  ProgramRun run = draw({dir_.path() + "/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(entries(dir_.path()),
            (std::set<std::string>{"hw", "b-nodes.txt", "a-nodes.txt.bak", "sub-nodes.txt",
                                   "c-nodes.tx", "elsewhere", "link-nodes.txt", "b-draw.json",
                                   "a-nod-draw.json", "link-draw.json"}));
  EXPECT_EQ(entries(path("sub-nodes.txt")), std::set<std::string>{"b-nodes.txt"});
  for (const char *name : {"b-draw.json", "a-nod-draw.json", "link-draw.json"})
    EXPECT_EQ(document(path(name))["hwloctopos"], nlohmann::json({"compute"})) << name;
}

// Edge numbers restart with each file; virtual-node names go on across them.
TEST_F(QuenzaDrawTest, TwoTopologyFilesInOneRun) {
  add_hardware();
  add_topology("x-nodes.txt");
  add_topology("y-nodes.txt");

  ProgramRun run = draw({dir_.path()});
  EXPECT_EQ(run.status, 0);
  std::string x = read_file(path("x-draw.json"));
  std::string y = read_file(path("y-draw.json"));
  std::set<std::string> virtual_names;
  for (const char *file : {"x-draw.json", "y-draw.json"}) {
    nlohmann::json doc = document(path(file));
    std::set<int> ids;
    for (const auto &edge : doc["edges"]) ids.insert(edge["id"].get<int>());
    EXPECT_EQ(ids, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << file;
    virtual_names.insert(doc["nodes"].back()["id"].get<std::string>());
  }
  EXPECT_EQ(virtual_names, (std::set<std::string>{"virtual0", "virtual1"}));
  // Apart from the name of the virtual node, the two documents are the same.
  for (std::string *doc : {&x, &y})
    for (std::size_t at; (at = doc->find("virtual1")) != std::string::npos;) (*doc)[at + 7] = '0';
  EXPECT_EQ(x, y);
}

TEST_F(QuenzaDrawTest, OutputThatCannotBeCreatedIsSkipped) {
  add_hardware();
  add_topology("x-nodes.txt");
  add_topology("y-nodes.txt");
  fs::create_directory(path("x-draw.json"));

  ProgramRun run = draw({dir_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "fopen: : Is a directory\n");
  EXPECT_TRUE(fs::is_directory(path("x-draw.json")));
  document(path("y-draw.json"));
}

// A document that cannot be written whole gets one line naming it and the
// system's reason; the run goes on to the next topology file and ends as it
// does when an output cannot be created. A short document fails only when
// the close flushes it, a long one on a write.
TEST_F(QuenzaDrawTest, DocumentOnAFullDeviceIsReportedAndTheRunGoesOn) {
  struct Case {
    const char *label;
    std::string topology;
  } cases[] = {
      {"short document", kTestdata + "/twins-nodes.txt"},
      {"long document", std::string(QUENZA_EXAMPLE_CLUSTER) + "/fabric-nodes.txt"},
  };
  ASSERT_TRUE(fs::is_character_file("/dev/full"));
  for (const Case &c : cases) {
    ScratchDir dir;
    fs::copy(std::string(QUENZA_EXAMPLE_CLUSTER) + "/hw", dir.mkdir("hw"));
    std::string document_path = dir.path() + "/x-draw.json";
    dir.write("x-nodes.txt", read_file(c.topology));
    dir.write("y-nodes.txt", read_file(kTestdata + "/twins-nodes.txt"));
    fs::create_symlink("/dev/full", document_path);

    ProgramRun run = draw({dir.path()});
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_EQ(run.err, "Error: cannot write " + document_path + ": No space left on device\n")
        << c.label;
    EXPECT_EQ(fs::read_symlink(document_path), "/dev/full") << c.label;
    document(dir.path() + "/y-draw.json");
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Under a file-size limit the document is left in part: the file that holds
// that part goes. Behind a symbolic link that is the link's target; the link
// stays, to lead the next run's document to the same place.
TEST_F(QuenzaDrawTest, PartOfADocumentIsNotLeftBehind) {
  struct Case {
    const char *label;
    bool linked;
  } cases[] = {{"regular file", false}, {"link to a regular file", true}};
  for (const Case &c : cases) {
    ScratchDir dir;
    dir.mkdir("hw");
    dir.write("x-nodes.txt", read_file(kTestdata + "/twins-nodes.txt"));
    std::string document_path = dir.path() + "/x-draw.json";
    std::string target = dir.write("elsewhere/x-draw.json", "the document of an earlier run");
    if (c.linked) fs::create_symlink(target, document_path);

    // The signal is ignored across the exec, so the write fails instead.
    ProgramRun run = run_program({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"",
                                  QUENZA_DRAW, dir.path()});
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_EQ(run.err, "Error: cannot write " + document_path + ": File too large\n") << c.label;
    EXPECT_EQ(fs::is_symlink(document_path), c.linked) << c.label;
    EXPECT_FALSE(fs::exists(document_path)) << c.label;
    EXPECT_EQ(fs::exists(target), !c.linked) << c.label;
  }
}

TEST_F(QuenzaDrawTest, TopologyThatFailsToConstructEndsTheRun) {
  struct Case {
    const char *label;
    std::string err;  // {file} stands for the topology file's path
  } cases[] = {
      {"refused by the reader",
       "Incorrect version number, please generate your input file again\n"
       "Error: quenza_topology_construct failed\n"},
      {"a link to nothing", "Cannot open topology file {file}\nfopen: No such file or directory\n"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    std::string file = dir.path() + "/bad-nodes.txt";
    if (c.err.find("{file}") == std::string::npos)
      dir.write("bad-nodes.txt", "2\nfabric\n\n1\n");
    else
      fs::create_symlink(dir.path() + "/absent", file);

    ProgramRun run = draw({dir.path()});
    std::string err = c.err;
    if (auto at = err.find("{file}"); at != std::string::npos) err.replace(at, 6, file);
    EXPECT_EQ(run.status, 255) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    EXPECT_EQ(run.err, err) << c.label;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"bad-nodes.txt"}) << c.label;
  }
}

// Missing or broken hardware files are told, and the document is written.
TEST_F(QuenzaDrawTest, HardwareProblemsDoNotStopTheDocument) {
  // No hardware directory at all: the loader fails, the document is written.
  std::string text = read_file(kTestdata + "/twins-nodes.txt");
  dir_.write("t-nodes.txt", text.replace(text.find("\nhw\n"), 4, "\n\n"));
  ProgramRun none = draw({dir_.path()});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out,
            "First node found: 'leaf switch' (s1)\n"
            "\t node found: 'leaf switch' (s2)\n"
            "No hwloc directory recorded in the topology\n");
  nlohmann::json bare = document(path("t-draw.json"));
  EXPECT_EQ(bare["hwloctopos"], nlohmann::json::array());
  for (const auto &node : bare["nodes"]) EXPECT_EQ(node["topo"], -1);

  add_topology("t-nodes.txt");
  fs::create_directories(path("hw"));
  ProgramRun empty = draw({dir_.path()});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out,
            "First node found: 'leaf switch' (s1)\n"
            "\t node found: 'leaf switch' (s2)\n"
            "Missing hwloc file: " +
                hw("h1.xml") + "\nWarning: no topology for h1\n" +
                "Missing hwloc file: " + hw("h2.xml") + "\nWarning: no topology for h2\n" +
                "Warning: no hwloc diff file found!\n2 hwloc topologies found:\n\t'h1'\n\t'h2'\n");
  nlohmann::json doc = document(path("t-draw.json"));
  EXPECT_EQ(doc["nodes"][0]["topo"], -1);
  EXPECT_EQ(doc["hwloctopos"], nlohmann::json({"h1", "h2"}));

  std::ofstream(hw("h1.diff.xml")) << "no XML";
  fixtures::write_host_xml(hw("h1.xml"), "pack:2 core:2 pu:2", "h1");
  std::ofstream(hw("h2.xml")) << "<topology>broken";
  ProgramRun broken = draw({dir_.path()});
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.out,
            "First node found: 'leaf switch' (s1)\n"
            "\t node found: 'leaf switch' (s2)\n"
            "Warning: no topology for h2\n"
            "Warning: no hwloc diff file found!\n2 hwloc topologies found:\n\t'h1'\n\t'h2'\n");
  doc = document(path("t-draw.json"));
  EXPECT_EQ(doc["nodes"][0]["topo"], 0);
  EXPECT_EQ(doc["nodes"][1]["topo"], -1);
}

// The example cluster that scripts/run-example draws: every host finds its
// hardware (the batch hosts through their diff files), and the spines fold
// into one virtual node.
TEST_F(QuenzaDrawTest, ExampleClusterIsDrawnWithAllItsHardware) {
  fs::copy(QUENZA_EXAMPLE_CLUSTER, dir_.path(), fs::copy_options::recursive);

  ProgramRun run = draw({dir_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "First node found: 'spine switch 1' (0xe41d2d0300d30001)\n"
            "\t node found: 'spine switch 2' (0xe41d2d0300d30002)\n"
            "5 hwloc topologies found:\n"
            "\t'batch-host'\n\t'node13'\n\t'node14'\n\t'node15'\n\t'node16'\n");
  nlohmann::json doc = document(path("fabric-draw.json"));
  for (const auto &node : doc["nodes"]) {
    if (node["type"] == "host") {
      EXPECT_NE(node["topo"], -1) << node["id"];
    }
  }
  EXPECT_EQ(doc["nodes"].back()["sub"].size(), 2u);
}

}  // namespace
}  // namespace quenza::test
