/*
 * Tests the topology reader end to end: each test writes text into a scratch directory, reads it
 * through quenza_topology_construct or read_topology, captures both output streams and compares
 * the result field by field. Accepted topologies go through construct_checked, so each is also
 * checked for the graph invariants. Failure tables pair an input with the exact text expected on
 * standard error. Many expected messages quote line numbers of the shared fabric below, so
 * changing those constants shifts them.
 */
#include "topology_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quenza.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenza::test::ScratchDir;
using quenza::test::TopologyPtr;

// A small valid fabric: two hosts on one switch. Lines 1-4 header, 5-7 nodes,
// 8-10 edges, 11 partitions, 12 paths.
const std::string header = "1\nfabric\n\n3\n";
// s1's empty last field gives it no host name, so of these three nodes only h1 and h2 go into
// nodes_by_hostname.
const std::string nodes =
    "h1,0,0,0,host one,h1\n"
    "h2,1,0,0,host two,h2\n"
    "s1,2,1,0:1,switch,\n";
// A group is destination, gbits, partitions and link count, then nine fields per link: id, two
// ports, width, speed, gbits, description, reverse id, partitions. s1's line has two groups of one
// link each, and the reverse ids pair link 1 with 2 and link 3 with 4.
const std::string edges =
    "s1,h1,100,0,1,1,1,2,4x,25,100,cable,2,0,h2,100,0,1,3,1,2,4x,25,100,cable,4,0\n"
    "h1,s1,100,0,1,2,2,1,4x,25,100,cable,1,0\n"
    "h2,s1,100,0,1,4,2,1,4x,25,100,cable,3,0\n";
const std::string partitions = "p0,p1\n";
// From h1 to h2 over link 2 (h1 to s1), then link 3 (s1 to h2).
const std::string paths = "h1,h2,2,3\n";
const std::string valid = header + nodes + edges + partitions + paths;

// Six characters over id_length, so a cut id and a full one differ.
const std::string long_id = "abcdefghijklmnopqrstuvwxy";  // 25 characters
const std::string long_id_cut = long_id.substr(0, 19);

std::vector<std::string> node_ids(const quenza_topology_t &t) {
  std::vector<std::string> ids;
  for (quenza_node_t *n : t.nodes) ids.push_back(n->physical_id);
  return ids;
}

// Searching on after the inserted text keeps a replacement that itself contains `from` from being
// replaced again.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Every topology the reader accepts holds the graph's invariants.
TopologyPtr construct_checked(const std::string &path) {
  TopologyPtr topology = quenza::test::construct(path);
  if (topology) quenza::test::expect_graph_invariants(*topology);
  return topology;
}

class TopologyReaderTest : public testing::Test {
 protected:
  // Writes `text` as the topology file "topo" of the scratch directory.
  std::string write(const std::string &text) { return dir.write("topo", text); }
  TopologyPtr read(const std::string &text) { return construct_checked(write(text)); }
  // %P stands for the topology file's path, %D for its directory.
  std::string expand(const std::string &text) {
    // Used on expected messages only; %P names the same file write() makes, so messages quoting
    // the path compare equal.
    return replace_all(replace_all(text, "%P", dir.path() + "/topo"), "%D", dir.path());
  }

  ScratchDir dir;
};

// A host and two switches with the same neighbours, for the merging's cases.
const std::string twin_nodes =
    "h1,0,0,0,host one,h1\n"
    "s1,1,1,0,switch one,\n"
    "s2,2,1,0,switch two,\n";

struct FailureCase {
  const char *label;
  std::string text;
  std::string err;       // everything on standard error
  std::string out = "";  // the merging's notes, the only lines on standard output
};

TEST_F(TopologyReaderTest, RejectsBrokenFilesWithOneMessageAndNull) {
  // errno is zeroed before each header read, so running out of text with no error behind it prints
  // perror's Success line.
  const std::string fscanf_line = "fscanf: Success\n";
  // In 'fewer link records', two announced links need at least 9*2-1 = 17 characters, and the 21
  // characters of the one record given pass that check. The failure therefore comes from the
  // second read_link running out of fields. In 'huge number of links' the same check refuses at
  // once, before any room is made.
  const FailureCase cases[] = {
      {"empty file", "", "Cannot read the version number in %P\n" + fscanf_line},
      {"version not a number", "v1\n", "Cannot read the version number in %P\n" + fscanf_line},
      {"version 2", "2\n" + valid.substr(2),
       "Incorrect version number, please generate your input file again\n"},
      {"no subnet", "1\n\n\n", "Cannot read the subnet in %P\n" + fscanf_line},
      {"no hardware-directory line", "1\nfabric\n", "Cannot read hwloc path in %P\n" + fscanf_line},
      {"missing hardware directory", "1\nfabric\nnohw\n3\n" + nodes,
       "Couldn't open hwloc directory: \"%D/nohw\"\nopendir: No such file or directory\n"},
      // The empty subnet line is passed over, so the node count is taken for
      // the hardware directory.
      {"empty subnet line shifts the lines", "1\n\nfabric\n3\n" + nodes,
       "Couldn't open hwloc directory: \"%D/3\"\nopendir: No such file or directory\n"},
      {"no node count", "1\nfabric\n\n\n\n",
       "Cannot read the number of nodes in %P\n" + fscanf_line},
      {"node count not a number", "1\nfabric\n\nthree\n" + nodes,
       "Cannot read the number of nodes in %P\n" + fscanf_line},
      {"node count 0", "1\nfabric\n\n0\n" + nodes, "Oups: incorrect number of nodes (0) in %P\n"},
      {"negative node count", "1\nfabric\n\n-2\n" + nodes,
       "Oups: incorrect number of nodes (-2) in %P\n"},
      {"node line missing", header + "h1,0,0,0,host one,h1\nh2,1,0,0,host two,h2\n",
       "Error: %P: line 7: node line 3 of 3 is missing\n"},
      {"node line with five fields", header + "h1,0,0,0,host one\n" + nodes,
       "Error: %P: line 5: node line has 5 of its 6 fields\n"},
      {"edge source names no node", header + nodes + "x1,h1,1,,0\n", "Node not found: x1\n"},
      {"edge source cut to 19 characters", header + nodes + long_id + "\n",
       "Node not found: " + long_id_cut + "\n"},
      {"edge line missing", header + nodes + edges.substr(0, edges.find("h2,s1")),
       "Error: %P: line 10: edge line 3 of 3 is missing\n"},
      {"edge group without its number of links", header + nodes + "s1,h1,100,0\n",
       "Error: %P: line 8: edge group to \"h1\" is cut short\n"},
      {"link record cut short", header + nodes + "s1,h1,100,0,1,1,1,2,4x,25\n",
       "Error: %P: line 8: edge group to \"h1\" is cut short\n"},
      {"fewer link records than announced",
       header + nodes + "s1,h1,100,0,2,1,1,2,4x,25,100,c,2,0\n",
       "Error: %P: line 8: edge group to \"h1\" is cut short\n"},
      {"huge number of links", header + nodes + "s1,h1,100,0,99999999999,1,1,2,4x,25,100,c,2,0\n",
       "Error: %P: line 8: edge group to \"h1\" is cut short\n"},
      {"negative number of links", header + nodes + "s1,h1,100,0,-1\n",
       "Error: %P: line 8: edge group to \"h1\" has a negative number of links (-1)\n"},
      {"destination names no node", header + nodes + "s1,h3,100,0,0\n",
       "Error: %P: line 8: edge of \"s1\" leads to \"h3\", which is no node\n"},
      {"destination is not cut",
       header + long_id + ",0,0,,long,\n" + nodes.substr(nodes.find("h2")) + "s1," + long_id +
           ",1,,0\n",
       "Error: %P: line 8: edge of \"s1\" leads to \"" + long_id + "\", which is no node\n"},
      {"partition line missing", header + nodes + edges,
       "Error: %P: line 11: the partition line is missing\n"},
      {"path line without destination", header + nodes + edges + partitions + "h1\n",
       "Error: %P: line 12: path line has no destination id\n"},
      {"path source names no node", header + nodes + edges + partitions + "h3,h1\n",
       "Error: %P: line 12: path source \"h3\" is no node\n"},
      {"path source is not cut",
       header + long_id + ",0,0,,long,\n" + nodes.substr(nodes.find("h2")) + "s1\nh2\n" + long_id +
           "\n" + partitions + long_id + ",h2\n",
       "Error: %P: line 12: path source \"" + long_id + "\" is no node\n"},
      {"blank line among the path lines", valid + "\n \nh2,h1\n",
       "Error: %P: line 13: blank line among the path lines\n"},
      // The pairing and the merging reject silently; the reader adds nothing.
      {"edge without its reverse",
       header + nodes + "s1,h1,100,0,0,h2,100,0,0\nh1,s1,100,0,0\nh2\n" + partitions, ""},
      {"twins joined to each other and to themselves",
       header + twin_nodes +
           "s1,h1,1,,0,s1,1,,0,s2,1,,0\ns2,h1,1,,0,s1,1,,0,s2,1,,0\nh1,s1,1,,0,s2,1,,0\n" +
           partitions,
       "", "First node found: switch one (s1)\n"},
      {"a twin with two edges to one host",
       header + twin_nodes + "s1,h1,1,,0,h1,2,,0\ns2,h1,1,,0,h1,2,,0\nh1,s1,1,,0,s2,1,,0\n" +
           partitions,
       "Error: %P: node s1 has two edges to node h1\n"},
      {"a host with two edges to a twin",
       header + twin_nodes + "s1,h1,1,,0\ns2,h1,1,,0\nh1,s1,1,,0,s2,1,,0,s2,2,,0\n" + partitions,
       "Error: %P: node h1 has two edges to node s2\n"},
  };
  for (const FailureCase &c : cases) {
    std::string path = write(c.text);
    TopologyPtr topology;
    // Both streams are captured around the whole call, so messages from the pairing and the
    // merging are compared too.
    Captured out = capture([&] { topology = construct_checked(path); });
    EXPECT_EQ(topology, nullptr) << c.label;
    EXPECT_EQ(out.err, expand(c.err)) << c.label;
    EXPECT_EQ(out.out, c.out) << c.label;
  }
}

struct UnopenableCase {
  const char *label;
  std::optional<std::string> path;  // none: a null path
  std::string err;
  int reason;
};

TEST_F(TopologyReaderTest, FileThatCannotBeOpenedIsReportedToTheCaller) {
  std::string absent = dir.path() + "/absent";
  std::string dangling = dir.path() + "/dangling";
  // The link points at a file that does not exist, so fopen follows it and fails with ENOENT like
  // the missing file.
  ASSERT_EQ(symlink(absent.c_str(), dangling.c_str()), 0);
  const std::vector<UnopenableCase> cases = {
      {"missing file", absent,
       "Cannot open topology file " + absent + "\nfopen: No such file or directory\n", ENOENT},
      {"empty name", "", "Cannot open topology file \nfopen: No such file or directory\n", ENOENT},
      {"dangling link", dangling,
       "Cannot open topology file " + dangling + "\nfopen: No such file or directory\n", ENOENT},
      {"null path", std::nullopt, "Cannot open topology file (null)\nfopen: Invalid argument\n",
       EINVAL},
  };
  for (const UnopenableCase &c : cases) {
    // A null optional passes NULL through, reaching the branch that sets EINVAL without calling
    // fopen.
    char *path = c.path ? strdup(c.path->c_str()) : nullptr;
    quenza_topology_t *topology = nullptr;
    int reason = 0;
    Captured out = capture([&] {
      topology = quenza_topology_construct(path);
      // Read straight after the call, inside the capture, before anything else can touch errno.
      reason = errno;
    });
    EXPECT_EQ(topology, nullptr) << c.label;
    EXPECT_EQ(reason, c.reason) << c.label;
    EXPECT_EQ(out.err, c.err) << c.label;
    std::free(path);  // still the caller's
  }
}

TEST_F(TopologyReaderTest, FileThatIsReadAndRefusedLeavesNoReason) {
  // '1\n' opens and passes the version, then fails on the missing subnet line: a file read and
  // refused.
  char *path = strdup(write("1\n").c_str());
  int reason = EBADF;
  Captured out = capture([&] {
    // A stale errno is planted first, so a zero afterwards shows the constructor cleared errno
    // rather than leaving it alone.
    errno = EBADF;
    EXPECT_EQ(quenza_topology_construct(path), nullptr);
    reason = errno;
  });
  EXPECT_EQ(reason, 0);
  EXPECT_NE(out.err, "");
  std::free(path);
}

struct HeaderCase {
  const char *label;
  std::string head;  // everything before the node lines
  std::string subnet;
  std::optional<std::string> hwloc_path;
};

TEST_F(TopologyReaderTest, HeaderLinesFollowTheScanfRules) {
  // The 'hw' line of the last case must name an existing directory, found beside topo in the
  // scratch directory.
  dir.mkdir("hw");
  // In 'carriage returns' the subnet keeps its \r because its line is taken whole, while the \r\n
  // after 1 and after 3 is white space skipped after the numbers.
  const HeaderCase cases[] = {
      {"plain", "1\nfabric\n\n3\n", "fabric", std::nullopt},
      {"blanks after the version", "1 \t\nfabric\n\n3\n", "fabric", std::nullopt},
      {"comma after the version", "1,fabric\n\n3\n", "fabric", std::nullopt},
      {"blank lines and blanks before the subnet", "1\n\n\n  fabric\n\n3\n", "fabric",
       std::nullopt},
      {"text after the version becomes the subnet", "1 fabric\n\n3\n", "fabric", std::nullopt},
      {"carriage returns", "1\r\nfabric\r\n\n3\r\n", "fabric\r", std::nullopt},
      {"blank lines and blanks after the node count", "1\nfabric\n\n3 \n\n \n   ", "fabric",
       std::nullopt},
      {"hardware directory kept as written", "1\nfabric\nhw\n3\n", "fabric", "hw"},
  };
  for (const HeaderCase &c : cases) {
    TopologyPtr t = read(c.head + nodes + edges + partitions);
    ASSERT_NE(t, nullptr) << c.label;
    EXPECT_EQ(t->subnet, c.subnet) << c.label;
    EXPECT_EQ(t->hwloc_path, c.hwloc_path) << c.label;
    // Blanks skipped after the node count never become part of the first node's id.
    EXPECT_EQ(node_ids(*t), (std::vector<std::string>{"h1", "h2", "s1"})) << c.label;
  }
}

TEST_F(TopologyReaderTest, ReadsEveryFieldOfNodesEdgesLinksAndPaths) {
  TopologyPtr t = construct_checked(QUENZA_TESTDATA "/small.topo");
  ASSERT_NE(t, nullptr);
  // The topology holds the path that construct strdup'ed, so only its text can be compared with
  // the literal.
  EXPECT_STREQ(t->topology_path.get(), QUENZA_TESTDATA "/small.topo");
  EXPECT_EQ(t->subnet, "fabric one");
  EXPECT_EQ(t->hwloc_path, std::nullopt);
  EXPECT_EQ(t->type, -1);
  EXPECT_EQ(t->partitions, (std::vector<std::string>{"p0", "p1"}));
  EXPECT_TRUE(t->hwloc_topos.empty());
  EXPECT_TRUE(t->hwloc_topo_names.empty());
  ASSERT_EQ(node_ids(*t), (std::vector<std::string>{"h1", "h2", "s1"}));

  quenza_node_t *h1 = t->nodes.find("h1");
  quenza_node_t *h2 = t->nodes.find("h2");
  quenza_node_t *s1 = t->nodes.find("s1");
  EXPECT_EQ(s1->logical_id, 12);
  EXPECT_EQ(s1->type, QUENZA_NODE_SWITCH);
  EXPECT_EQ(s1->partitions, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(s1->description, "switch one");
  EXPECT_EQ(s1->hostname, "");
  EXPECT_EQ(h1->hostname, "node-a");
  // Only non-empty host names are listed.
  EXPECT_EQ(t->nodes_by_hostname.size(), 1u);
  EXPECT_EQ(t->nodes_by_hostname.find("node-a"), h1);

  // s1's line names h2 before h1: edges are sorted, links stay in file order.
  ASSERT_EQ(s1->edges.size(), 2u);
  quenza_edge_t *to_h1 = s1->edges.front();
  EXPECT_EQ(to_h1->dest, h1);
  EXPECT_EQ(to_h1->node, s1);
  EXPECT_FLOAT_EQ(to_h1->gbits, 50.0f);
  EXPECT_EQ(to_h1->partitions, (std::vector<int32_t>{0}));
  EXPECT_EQ(s1->edges.find(h2)->partitions, (std::vector<int32_t>{1}));
  std::vector<int32_t> ids;
  for (quenza_physical_link_t *l : s1->physical_links) ids.push_back(l->id);
  // The group to h2 comes first on s1's line, so its link 3 leads the node's list.
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 1, 2}));
  ASSERT_EQ(to_h1->physical_links.size(), 2u);
  EXPECT_EQ(to_h1->physical_links[0]->id, 1);

  quenza_physical_link_t *link = to_h1->physical_links[1];
  EXPECT_EQ(t->physical_links.find(2), link);
  EXPECT_EQ(link->src, s1);
  EXPECT_EQ(link->dest, h1);
  EXPECT_EQ(link->ports[0], 2);
  EXPECT_EQ(link->ports[1], 6);
  EXPECT_EQ(link->width, "4x");
  EXPECT_EQ(link->speed, "EDR");
  EXPECT_FLOAT_EQ(link->gbits, 25.0f);
  EXPECT_EQ(link->description, "to h1 b");
  EXPECT_EQ(link->reverse_id, 6);
  EXPECT_EQ(link->partitions, (std::vector<int32_t>{0, 1}));
  // s1's three links plus the three read from the two hosts' lines.
  EXPECT_EQ(t->physical_links.size(), 6u);

  // A link number that no link has leaves an empty entry; dest ids are cut.
  ASSERT_EQ(h1->paths.size(), 1u);
  quenza_path_t *path = h1->paths.find("h2");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->links, (std::vector<quenza_physical_link_t *>{
                             t->physical_links.find(5), t->physical_links.find(3), nullptr}));
  quenza_path_t *cut = h2->paths.find(long_id_cut);
  ASSERT_NE(cut, nullptr);
  // A path line with no link numbers after its destination gives an empty list.
  EXPECT_TRUE(cut->links.empty());
}

TEST_F(TopologyReaderTest, EdgesAreSortedByDestinationAfterEachLine) {
  // Hosts only, so nothing is merged. H heads two edge lines and has two
  // groups to c; z heads none and has no edge.
  TopologyPtr t = read(
      "1\nf\n\n5\n"
      "H,0,0,,H,\na,0,0,,a,\nb,0,0,,b,\nc,0,0,,c,\nz,0,0,,z,\n"
      "H,c,1,,0,a,2,,0\n"
      "H,c,3,0:1,1,10,1,1,4x,25,3,second c,11,,b,4,,0\n"
      "a,H,2,,0\nb,H,4,,0\nc,H,1,,1,11,1,1,4x,25,3,back,10,\n"
      "\n");
  ASSERT_NE(t, nullptr);
  quenza_node_t *h = t->nodes.find("H");
  std::vector<std::string> dests;
  std::vector<float> gbits;
  std::vector<quenza_edge_t *> list;
  for (quenza_edge_t *e : h->edges) {
    list.push_back(e);
    dests.push_back(e->dest->physical_id);
    gbits.push_back(e->gbits);
  }
  // Each line is sorted as it ends. Line one gives [a(2), c(1)]; line two appends c(3) and b(4),
  // and the stable sort yields a, b, c(1), c(3).
  EXPECT_EQ(dests, (std::vector<std::string>{"a", "b", "c", "c"}));
  EXPECT_EQ(gbits, (std::vector<float>{2, 4, 1, 3}));  // the two groups to c in file order
  EXPECT_TRUE(t->nodes.find("z")->edges.empty());
  quenza_edge_t *second_c = list.back();
  ASSERT_EQ(second_c->physical_links.size(), 1u);
  EXPECT_EQ(second_c->physical_links[0]->description, "second c");
  // H's only link is in its second group to c, so its node-wide list equals that edge's list.
  EXPECT_EQ(h->physical_links, second_c->physical_links);
  EXPECT_TRUE(h->edges.front()->physical_links.empty());  // num_links 0
  EXPECT_EQ(second_c->partitions, (std::vector<int32_t>{0, 1}));
}

TEST_F(TopologyReaderTest, IdsAreCutToNineteenWhereTheFormatCutsThem) {
  // The node line and the edge line's source are cut; a leading blank of a
  // later node line belongs to its id.
  TopologyPtr t = read("1\nf\n\n2\n" + long_id + ",0,0,,long,\n  h2,1,0,,blank,\n" + long_id +
                       ",  h2,1,,0\n  h2," + long_id_cut + ",1,,0\n\n" + long_id_cut + ",  h2\n");
  ASSERT_NE(t, nullptr);
  // The long id's node line and the source of its edge line are both cut, so the edge line finds
  // the node. '  h2' is looked up in full, blanks and all, as destination and as source.
  EXPECT_EQ(node_ids(*t), (std::vector<std::string>{long_id_cut, "  h2"}));
  quenza_node_t *lng = t->nodes.find(long_id_cut);
  ASSERT_EQ(lng->edges.size(), 1u);
  EXPECT_EQ(lng->edges.front()->dest->physical_id, "  h2");
  // The path line gives its source already cut, since path sources are compared in full, and the
  // destination keeps its blanks.
  EXPECT_NE(lng->paths.find("  h2"), nullptr);
}

TEST_F(TopologyReaderTest, CarriageReturnsStayInTheLastFields) {
  TopologyPtr t = read("1\r\nf\r\n\n1\r\nh,0,0,,d,host\r\nh,h,1,,0\r\na,b\r\n");
  ASSERT_NE(t, nullptr);
  quenza_node_t *h = t->nodes.find("h");
  // Only a line's last field keeps the \r; the edge line's trailing '0\r' still reads as zero
  // links, or the read would fail.
  EXPECT_EQ(h->hostname, "host\r");
  EXPECT_EQ(t->nodes_by_hostname.find("host\r"), h);
  EXPECT_EQ(t->partitions, (std::vector<std::string>{"a", "b\r"}));
}

TEST_F(TopologyReaderTest, PartitionLineGivesOnePartitionPerField) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"\n", {""}},
      {"a,,b\n", {"a", "", "b"}},
      {"a,b,a", {"a", "b", "a"}},  // last line without line end
  };
  for (const auto &[line, names] : cases) {
    TopologyPtr t = read(header + nodes + edges + line);
    ASSERT_NE(t, nullptr) << line;
    // Names are kept as written, duplicates and empty fields included.
    EXPECT_EQ(t->partitions, names) << line;
  }
}

TEST_F(TopologyReaderTest, BlankLinesThatEndTheFileAreForgiven) {
  // A space, a carriage return and a tab: each counts as blank, and no path line follows them.
  TopologyPtr t = read(valid + "\n \r\n\t\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nodes.find("h1")->paths.size(), 1u);
}

TEST_F(TopologyReaderTest, NodeLinesKeepAnyTypeAndIgnoreExtraFields) {
  TopologyPtr t = read("1\nf\n\n1\nq, 7x,-3,2:,d,h,extra,more\nq\n\n");
  ASSERT_NE(t, nullptr);
  // Only the first six fields are read; 'extra' and 'more' are never looked at.
  quenza_node_t *q = t->nodes.front();
  // ' 7x' reads as 7, despite the blank before it and the letter after.
  EXPECT_EQ(q->logical_id, 7);
  EXPECT_EQ(q->type, -3);
  // '2:' gives two partitions, the empty part after the colon becoming 0.
  EXPECT_EQ(q->partitions, (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(q->hostname, "h");
}

// Two switches with the same neighbours, one of them host-named. Virtual
// names go on from one topology to the next; destroying a merged topology
// frees the members, their edges and every link once (the sanitizer build
// checks that as the topologies go).
TEST_F(TopologyReaderTest, TwinSwitchesAreMergedAndFreedWithTheTopology) {
  const std::string path = QUENZA_TESTDATA "/twins.topo";
  TopologyPtr first, second;
  Captured out = capture([&] {
    first = construct_checked(path);
    second = construct_checked(path);
  });
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(out.err, "");
  const std::string group = "First node found: switch one (s1)\n\t node found: switch two (s2)\n";
  // The merging prints its group once for each topology read.
  EXPECT_EQ(out.out, group + group);

  std::vector<std::string> ids = node_ids(*first);
  ASSERT_EQ(ids.size(), 3u);
  // The virtual id's number is read from the first topology rather than assumed, because numbering
  // goes on across merges in the same process; the second read must take the next one.
  const int number = std::stoi(ids[2].substr(std::string("virtual").size()));
  EXPECT_EQ(node_ids(*second),
            (std::vector<std::string>{"h1", "h2", "virtual" + std::to_string(number + 1)}));

  quenza_node_t *v = first->nodes.find(ids[2]);
  ASSERT_EQ(v->subnodes.size(), 2u);
  // The host-name table keeps pointing at the first member, not at the virtual node itself.
  EXPECT_EQ(first->nodes_by_hostname.find("sw-a"), v->subnodes[0].get());
  EXPECT_EQ(first->nodes.find("s1"), nullptr);
  EXPECT_EQ(first->physical_links.size(), 8u);
  EXPECT_EQ(v->physical_links.size(), 4u);
  quenza::test::expect_graph_invariants(*first);
}

struct DirectoryCase {
  const char *label;
  std::string cwd;       // below the scratch directory, where the reader runs
  std::string topology;  // path handed to the reader, from that directory
  std::string line;      // the hardware-directory line (%D: the scratch directory)
  std::string made;      // the directory that exists, below the scratch directory
  std::string err;       // empty when accepted
};

TEST_F(TopologyReaderTest, RelativeHardwareDirectoryIsFoundBesideTheTopologyFile) {
  const std::string missing = "\nopendir: No such file or directory\n";
  // The reported directory is the topology path's directory joined with the line: '../topo/t' and
  // 'hw' give '../topo/hw', and a path with no slash gives './hw'. An absolute line is used as
  // written, or 'absolute' would fail.
  const DirectoryCase cases[] = {
      {"beside the file", "run", "../topo/t", "hw", "topo/hw", ""},
      {"not below the working directory", "run", "../topo/t", "hw", "run/hw",
       "Couldn't open hwloc directory: \"../topo/hw\"" + missing},
      {"path without a slash", "topo", "t", "hw", "topo/hw", ""},
      {"path without a slash, missing", "topo", "t", "hw", "hw",
       "Couldn't open hwloc directory: \"./hw\"" + missing},
      {"going up", "run", "../topo/t", "../up", "up", ""},
      {"absolute", "run", "../topo/t", "%D/abs", "abs", ""},
  };
  // The working directory is process-wide, so it is saved here and restored after each case.
  char old_cwd[PATH_MAX];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  for (const DirectoryCase &c : cases) {
    // A fresh root per case, so one case's directories cannot satisfy another's lookup.
    ScratchDir root;
    root.mkdir(c.cwd);
    root.mkdir(c.made);
    std::string line = replace_all(c.line, "%D", root.path());
    // One host with empty edge and partition lines: a small file that passes the header.
    root.write("topo/t", "1\nf\n" + line + "\n1\nh,0,0,,d,\nh\n\n");
    ASSERT_EQ(chdir((root.path() + "/" + c.cwd).c_str()), 0);
    TopologyPtr t;
    Captured out = capture([&] { t = construct_checked(c.topology); });
    // Restored before any check, so a failing case does not leave later cases or tests in the
    // wrong directory.
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(out.err, c.err) << c.label;
    EXPECT_EQ(t != nullptr, c.err.empty()) << c.label;
    if (t) {
      // The stored hwloc path is the line as written, not the resolved directory.
      EXPECT_EQ(t->hwloc_path, line) << c.label;
    }
  }
}

TEST(ReadTopology, ReadsFromMemoryAndTakesThePathOnlyOnSuccess) {
  std::string text = "1\nf\n\n1\nh,0,0,,d,\nh\n\n";
  // The stream reads the string in place and stays open after read_topology, so the test closes
  // it.
  FILE *stream = fmemopen(text.data(), text.size(), "r");
  char *path = strdup("memory/topo");
  quenza_topology_t *t = quenza::read_topology(stream, path);
  std::fclose(stream);
  ASSERT_NE(t, nullptr);
  // Compared by pointer: the topology holds the caller's allocation itself, not a copy.
  EXPECT_EQ(t->topology_path.get(), path);
  quenza::test::expect_graph_invariants(*t);
  quenza_topology_destruct(t);

  std::string broken = "1\nf\n\n2\nh,0,0,,d,\n";
  stream = fmemopen(broken.data(), broken.size(), "r");
  path = strdup("memory/broken");
  Captured out = capture([&] { EXPECT_EQ(quenza::read_topology(stream, path), nullptr); });
  std::fclose(stream);
  // The message names the path given, though no file of that name exists.
  EXPECT_EQ(out.err, "Error: memory/broken: line 6: node line 2 of 2 is missing\n");
  std::free(path);  // still ours
}

}  // namespace
