/*
 * Support for the core tests: a temporary directory that deletes whatever a test writes into it,
 * and a wrapper that gives quenza_topology_construct a malloc'd path and frees it only on failure.
 * It also walks a built topology and checks, with gtest, that map keys, owners and reverse edges
 * agree.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quenza::test {

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "quenza-test-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX in place, so templ then names the created directory; a
  // failure throws rather than leave path_ empty.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string &name, const std::string &content) const {
  std::string full = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string ScratchDir::mkdir(const std::string &name) const {
  std::string full = path_ + "/" + name;
  std::filesystem::create_directories(full);
  return full;
}

TopologyPtr construct(const std::string &path) {
  char *copy = strdup(path.c_str());
  quenza_topology_t *t = quenza_topology_construct(copy);
  // On success the topology keeps the copy as its path, so the copy is freed here only on NULL.
  if (!t) free(copy);
  return TopologyPtr(t);
}

namespace {

// A virtual node's links leave the twins folded into it, at any depth.
bool is_or_holds(const quenza_node_t &node, const quenza_node_t *member) {
  if (&node == member) return true;
  for (const auto &sub : node.subnodes)
    if (is_or_holds(*sub, member)) return true;
  return false;
}

}  // namespace

void expect_graph_invariants(const quenza_topology_t &topology) {
  for (auto it = topology.nodes.begin(); it != topology.nodes.end(); ++it) {
    quenza_node_t *node = *it;
    EXPECT_EQ(it.key(), node->physical_id);
    for (auto e = node->edges.begin(); e != node->edges.end(); ++e) {
      quenza_edge_t *edge = *e;
      EXPECT_EQ(edge->node, node) << "edge " << edge->id;
      EXPECT_EQ(e.key(), edge->dest) << "edge " << edge->id;
      // ASSERT returns from the whole check, so a null edge->reverse is never dereferenced below.
      ASSERT_NE(edge->reverse, nullptr) << "edge " << edge->id;
      EXPECT_EQ(edge->reverse->node, edge->dest) << "edge " << edge->id;
      EXPECT_EQ(edge->reverse->dest, node) << "edge " << edge->id;
      for (const quenza_physical_link_t *link : edge->physical_links) {
        ASSERT_NE(link, nullptr) << "edge " << edge->id;
        EXPECT_TRUE(is_or_holds(*node, link->src))
            << "link " << link->id << " of edge " << edge->id << " leaves another node";
      }
    }
  }
}

}  // namespace quenza::test
