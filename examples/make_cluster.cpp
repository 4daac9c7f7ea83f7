// Writes the example cluster: a topology file and its hardware directory.
//
//   make_cluster OUTDIR
//
// The fabric: 16 hosts on 4 leaf switches, each leaf cabled twice to each of
// 2 spine switches. The spines lead to exactly the same leaves, so the reader
// folds them into one virtual node. Partition "batch" holds the hosts of the
// first three leaves, "gpu" those of the fourth. The hardware directory holds
// two kinds of host made with hwloc: the batch hosts share one reference
// topology through diff files, each gpu host has a topology file of its own.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hwloc_fixtures.h"

namespace {

constexpr int kLeaves = 4;
constexpr int kHostsPerLeaf = 4;
constexpr int kSpines = 2;
constexpr int kCablesPerSpine = 2;  // from every leaf to every spine
constexpr const char *kBatchHost = "pack:2 l3:2 core:4 pu:2";
constexpr const char *kGpuHost = "pack:1 l3:2 core:6 pu:2";

struct Node {
  std::string guid, description, hostname;
  int type;  // 0 host, 1 switch
  std::string partitions;
  std::vector<std::string> groups;  // edge groups of the node's edge line
};

struct Fabric {
  std::vector<Node> nodes;
  int next_link = 1;

  int add(std::string guid, std::string description, std::string hostname, int type,
          std::string partitions) {
    nodes.push_back({std::move(guid),
                     std::move(description),
                     std::move(hostname),
                     type,
                     std::move(partitions),
                     {}});
    return static_cast<int>(nodes.size()) - 1;
  }

  // One edge group in each direction for `cables` cables between ports
  // from_port.. of `a` and to_port.. of `b`; returns the link numbers a->b.
  std::vector<int> cable(int a, int from_port, int b, int to_port, int cables,
                         const std::string &partitions) {
    std::ostringstream forward, backward;
    std::vector<int> links;
    for (int i = 0; i < cables; ++i) {
      int there = next_link++, back = next_link++;
      links.push_back(there);
      forward << "," << link(there, from_port + i, to_port + i, a, b, back, partitions);
      backward << "," << link(back, to_port + i, from_port + i, b, a, there, partitions);
    }
    std::string gbits = std::to_string(200 * cables);
    nodes[a].groups.push_back(nodes[b].guid + "," + gbits + "," + partitions + "," +
                              std::to_string(cables) + forward.str());
    nodes[b].groups.push_back(nodes[a].guid + "," + gbits + "," + partitions + "," +
                              std::to_string(cables) + backward.str());
    return links;
  }

  std::string link(int id, int src_port, int dst_port, int src, int dst, int reverse,
                   const std::string &partitions) const {
    std::ostringstream record;
    record << id << "," << src_port << "," << dst_port << ",4X,HDR,200," << name(src) << "/P"
           << src_port << " - " << name(dst) << "/P" << dst_port << "," << reverse << ","
           << partitions;
    return record.str();
  }

  std::string name(int node) const {
    const Node &n = nodes[node];
    return n.hostname.empty() ? n.description.substr(1, n.description.size() - 2) : n.hostname;
  }
};

std::string host_name(int host) {
  char name[16];
  std::snprintf(name, sizeof name, "node%02d", host);
  return name;
}

std::string guid(const char *prefix, int number) {
  char id[20];
  std::snprintf(id, sizeof id, "%s%04x", prefix, number);
  return id;
}

void write_topology(const std::string &path, const Fabric &fabric,
                    const std::vector<std::string> &paths) {
  std::ofstream out(path);
  out << "1\nfabric-0\nhw\n" << fabric.nodes.size() << "\n";
  for (std::size_t i = 0; i < fabric.nodes.size(); ++i) {
    const Node &n = fabric.nodes[i];
    out << n.guid << "," << i << "," << n.type << "," << n.partitions << "," << n.description << ","
        << n.hostname << "\n";
  }
  for (const Node &n : fabric.nodes) {
    out << n.guid;
    for (const std::string &group : n.groups) out << "," << group;
    out << "\n";
  }
  out << "batch,gpu\n";
  for (const std::string &line : paths) out << line << "\n";
}

void write_hardware(const std::string &dir) {
  std::filesystem::create_directories(dir);
  quenza::fixtures::write_host_xml(dir + "/batch-host.xml", kBatchHost, "batch-host");
  for (int host = 1; host <= kLeaves * kHostsPerLeaf; ++host) {
    std::string name = host_name(host);
    if (host <= (kLeaves - 1) * kHostsPerLeaf)
      quenza::fixtures::write_host_diff(dir + "/" + name + ".diff.xml", kBatchHost, "batch-host",
                                        name, "batch-host.xml");
    else
      quenza::fixtures::write_host_xml(dir + "/" + name + ".xml", kGpuHost, name);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s <output directory>\n", argv[0]);
    return 1;
  }
  std::string out = argv[1];
  std::filesystem::create_directories(out);

  Fabric fabric;
  std::vector<int> hosts, leaves, spines;
  for (int leaf = 1; leaf <= kLeaves; ++leaf)
    for (int slot = 1; slot <= kHostsPerLeaf; ++slot) {
      int host = (leaf - 1) * kHostsPerLeaf + slot;
      std::string name = host_name(host);
      hosts.push_back(fabric.add(guid("0x0002c90300a1", host), "'" + name + " HCA-1'", name, 0,
                                 leaf == kLeaves ? "1" : "0"));
    }
  for (int leaf = 1; leaf <= kLeaves; ++leaf)
    leaves.push_back(fabric.add(guid("0xe41d2d0300c2", leaf),
                                "'leaf switch " + std::to_string(leaf) + "'", "", 1,
                                leaf == kLeaves ? "1" : "0"));
  for (int spine = 1; spine <= kSpines; ++spine)
    spines.push_back(fabric.add(guid("0xe41d2d0300d3", spine),
                                "'spine switch " + std::to_string(spine) + "'", "", 1, "0:1"));

  // up[h]: the link from host h to its leaf; down[h]: from the leaf to h.
  std::vector<int> up, down;
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    int leaf = static_cast<int>(h) / kHostsPerLeaf;
    std::string part = leaf == kLeaves - 1 ? "1" : "0";
    int link = fabric.cable(hosts[h], 1, leaves[leaf], 1 + static_cast<int>(h) % kHostsPerLeaf, 1,
                            part)[0];
    up.push_back(link);
    down.push_back(link + 1);
  }
  // leaf_up[l][s]: the first link from leaf l to spine s; the link back is the next number.
  std::vector<std::vector<int>> leaf_up(kLeaves);
  for (int l = 0; l < kLeaves; ++l)
    for (int s = 0; s < kSpines; ++s)
      leaf_up[l].push_back(fabric.cable(leaves[l], kHostsPerLeaf + 1 + s * kCablesPerSpine,
                                        spines[s], 1 + l * kCablesPerSpine, kCablesPerSpine,
                                        l == kLeaves - 1 ? "1" : "0")[0]);

  // Routes from a host to a host on another leaf, over the first spine.
  auto route = [&](int from, int to) {
    int lf = from / kHostsPerLeaf, lt = to / kHostsPerLeaf;
    std::ostringstream line;
    line << fabric.nodes[hosts[from]].guid << "," << fabric.nodes[hosts[to]].guid << "," << up[from]
         << "," << leaf_up[lf][0] << "," << leaf_up[lt][0] + 1 << "," << down[to];
    return line.str();
  };
  std::vector<std::string> paths = {route(0, 4), route(4, 0), route(0, 12), route(15, 11)};

  write_topology(out + "/fabric-nodes.txt", fabric, paths);
  write_hardware(out + "/hw");
  return 0;
}
