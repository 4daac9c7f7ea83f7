/*
 * Turns a FabricShape into a topology file and, on request, a hardware directory. Writer::build
 * first lays out every node in index order: hosts, then leaves, aggregation and core switches. It
 * then cables the levels, and each cable adds an edge group to both ends and takes paired link
 * numbers. write must follow build, because it reads the node table and the uplink numbers that
 * build records. write_hardware makes one hwloc template per kind and stamps each host's name into
 * a copy of it.
 */
#include "fabric_generator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hwloc_fixtures.h"

namespace quenza::bench {

// Rounds the pod count up. 100000 hosts at 32 per leaf and 16 leaves a pod gives 512 hosts a pod
// and (100000 + 511) / 512 = 196 pods, so hosts() is 196 * 16 * 32 = 100352.
FabricShape fat_tree(int hosts, int per_leaf) {
  FabricShape shape;
  shape.hosts_per_leaf = per_leaf;
  int per_pod = shape.leaves_per_pod * per_leaf;
  shape.pods = (hosts + per_pod - 1) / per_pod;
  return shape;
}

// Scale 1 gives 32 * 1 * 2 = 64 hosts and 32 * (32 + 4) + 8 = 1160 switches. Scale 16 multiplies
// everything but the 8 core switches by 16.
FabricShape switch_heavy(int scale) {
  FabricShape shape;
  shape.pods = 32 * scale;
  shape.leaves_per_pod = 32;
  shape.hosted_leaves = 1;
  shape.hosts_per_leaf = 2;
  return shape;
}

std::string host_name(int host) {
  char name[16];
  // Zero-padded to six digits, so 42 gives "n000042", and names up to 999999 sort in host order.
  std::snprintf(name, sizeof name, "n%06d", host);
  return name;
}

namespace {

std::string id_of(const char *prefix, int number) {
  char id[24];
  std::snprintf(id, sizeof id, "%s%06x", prefix, number);
  return id;
}

struct Node {
  std::string id, description, hostname, partitions;
  int type;
  std::string groups;  // the edge groups of the node's edge line, each with its leading ','
};

// Builds the node table and every edge group; link numbers run from 1, the
// link back of link k being k + 1.
class Writer {
 public:
  explicit Writer(const FabricShape &shape) : s_(shape) {}

  void build() {
    const int hosts = s_.hosts();
    const int leaves = s_.pods * s_.leaves_per_pod;
    const int aggs_per_pod = s_.twin_groups * s_.aggregation_twins;
    const int kinds = static_cast<int>(s_.kinds.size());
    // Host h is given partitions 0 and 1 + h % kinds, the same kind write_hardware gives it; with
    // three kinds, host 4 gets "0:2".
    for (int h = 0; h < hosts; ++h) {
      std::string name = host_name(h);
      nodes_.push_back({id_of("0x0002c90300", h),
                        "'" + name + " HCA-1'",
                        name,
                        "0:" + std::to_string(1 + h % kinds),
                        0,
                        {}});
    }
    // Switches belong to every partition, so that each partition's hosts
    // hang from one tree of switches.
    const std::string all = "0:1:2:3";
    first_leaf_ = nodes_.size();
    for (int l = 0; l < leaves; ++l)
      nodes_.push_back(
          {id_of("0xe41d2d0300", l), "'leaf " + std::to_string(l) + "'", "", all, 1, {}});
    first_agg_ = nodes_.size();
    for (int a = 0; a < s_.pods * aggs_per_pod; ++a)
      nodes_.push_back(
          {id_of("0xe41d2d0301", a), "'aggregation " + std::to_string(a) + "'", "", all, 1, {}});
    first_core_ = nodes_.size();
    for (int c = 0; c < s_.twin_groups * s_.core_twins; ++c)
      nodes_.push_back(
          {id_of("0xe41d2d0302", c), "'core " + std::to_string(c) + "'", "", all, 1, {}});

    host_up_.resize(hosts);
    for (int h = 0; h < hosts; ++h)
      host_up_[h] = cable(h, 1, leaf_of_host(h), 1 + h % s_.hosts_per_leaf, 1, 100);
    leaf_up_.resize(size_t(leaves) * aggs_per_pod);
    // Leaf l reaches each aggregation switch a of its pod over cables_up cables. Leaf ports start
    // at 41 + a * cables_up and aggregation ports at 1 + (l % leaves_per_pod) * cables_up; with
    // the defaults, leaf 3 uses ports 43 and 44 to reach ports 7 and 8 of a = 1.
    for (int l = 0; l < leaves; ++l)
      for (int a = 0; a < aggs_per_pod; ++a)
        leaf_up_[size_t(l) * aggs_per_pod + a] =
            cable(first_leaf_ + l, 41 + a * s_.cables_up, agg(l / s_.leaves_per_pod, a),
                  1 + (l % s_.leaves_per_pod) * s_.cables_up, s_.cables_up, 200);
    agg_up_.resize(size_t(s_.pods) * aggs_per_pod * s_.core_twins);
    // Aggregation switch a leads to core group a / aggregation_twins, one cable per core twin, on
    // its ports 65 + c.
    for (int p = 0; p < s_.pods; ++p)
      for (int a = 0; a < aggs_per_pod; ++a)
        for (int c = 0; c < s_.core_twins; ++c)
          agg_up_[(size_t(p) * aggs_per_pod + a) * s_.core_twins + c] =
              cable(agg(p, a), 65 + c, core(a / s_.aggregation_twins, c), 1 + p % 64, 1, 200);
  }

  void write(const std::string &path) const {
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path);
    // Written in order: three fixed header lines with the node count, one line per node, one edge
    // line per node carrying its groups, the partition names, then the routes.
    std::string text = "1\nfabric-0\nhw\n" + std::to_string(nodes_.size()) + "\n";
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const Node &n = nodes_[i];
      text += n.id + "," + std::to_string(i) + "," + std::to_string(n.type) + "," + n.partitions +
              "," + n.description + "," + n.hostname + "\n";
      flush(out, text);
    }
    for (const Node &n : nodes_) {
      text += n.id + n.groups + "\n";
      flush(out, text);
    }
    text += "default,batch,gpu,fat\n";
    const int hosts = s_.hosts();
    for (int h = 0; h < hosts; ++h)
      for (int k = 1; k <= s_.paths_per_host && hosts > 1; ++k) {
        // Each host's peer lies about half the fabric away: with 64 hosts and k = 1, host 0 pairs
        // with 33 and host 40 with 73 % 64 = 9.
        int to = (h + k * (hosts / 2 + 1)) % hosts;
        if (to == h) continue;
        text += nodes_[h].id + "," + nodes_[to].id;
        for (int link : route(h, to)) (text += ',') += std::to_string(link);
        text += "\n";
        flush(out, text);
      }
    out << text;
  }

 private:
  static void flush(std::ofstream &out, std::string &text) {
    // Text is written in chunks of at least 64 KiB; the final out << text in write sends the rest.
    if (text.size() < (1 << 16)) return;
    out << text;
    text.clear();
  }

  int leaf_of_host(int h) const {
    // Hosts fill the first hosted_leaves leaves of each pod. With the defaults (512 hosts a pod),
    // host 1000 sits at offset 488 of pod 1, so it lands on leaf 15 of that pod, node first_leaf_
    // + 16 + 15.
    int per_pod = s_.hosted_leaves * s_.hosts_per_leaf;
    return first_leaf_ + (h / per_pod) * s_.leaves_per_pod + (h % per_pod) / s_.hosts_per_leaf;
  }
  int agg(int pod, int a) const {
    return first_agg_ + pod * s_.twin_groups * s_.aggregation_twins + a;
  }
  int core(int group, int c) const { return first_core_ + group * s_.core_twins + c; }

  // Up through the first aggregation and core switches of group 0, down the
  // same way.
  std::vector<int> route(int from, int to) const {
    const int aggs_per_pod = s_.twin_groups * s_.aggregation_twins;
    int leaf_from = leaf_of_host(from) - first_leaf_, leaf_to = leaf_of_host(to) - first_leaf_;
    int pod_from = leaf_from / s_.leaves_per_pod, pod_to = leaf_to / s_.leaves_per_pod;
    std::vector<int> links{host_up_[from]};
    // Hosts on one leaf go host, leaf, host. Any other route climbs to the first aggregation
    // switch, and reaches a core switch only across pods. Each downward hop is an upward link
    // number + 1, which cable makes that link's reverse.
    if (leaf_from != leaf_to) {
      links.push_back(leaf_up_[size_t(leaf_from) * aggs_per_pod]);
      if (pod_from != pod_to) {
        links.push_back(agg_up_[size_t(pod_from) * aggs_per_pod * s_.core_twins]);
        links.push_back(agg_up_[size_t(pod_to) * aggs_per_pod * s_.core_twins] + 1);
      }
      links.push_back(leaf_up_[size_t(leaf_to) * aggs_per_pod] + 1);
    }
    links.push_back(host_up_[to] + 1);
    return links;
  }

  // `cables` cables between ports a_port.. of a and b_port.. of b: one edge
  // group each way. Returns the number of the first link from a to b.
  int cable(int a, int a_port, int b, int b_port, int cables, int gbits) {
    // Each cable takes two consecutive numbers, one each way, and each link names the other as its
    // reverse. With next_link_ at 5 and two cables, the links are 5/6 and 7/8, and 5 is returned.
    int first = next_link_;
    std::string forward, backward;
    for (int i = 0; i < cables; ++i) {
      int there = next_link_++, back = next_link_++;
      forward += link(there, a_port + i, b_port + i, a, b, back, gbits);
      backward += link(back, b_port + i, a_port + i, b, a, there, gbits);
    }
    std::string total = std::to_string(gbits * cables);
    std::string parts = link_partitions(a, b);
    nodes_[a].groups +=
        "," + nodes_[b].id + "," + total + "," + parts + "," + std::to_string(cables) + forward;
    nodes_[b].groups +=
        "," + nodes_[a].id + "," + total + "," + parts + "," + std::to_string(cables) + backward;
    return first;
  }

  std::string link_partitions(int a, int b) const {
    // A link that touches a host carries the host's partitions; a link between two switches takes
    // a's partitions, which are "0:1:2:3".
    return nodes_[a].type == 0   ? nodes_[a].partitions
           : nodes_[b].type == 0 ? nodes_[b].partitions
                                 : nodes_[a].partitions;
  }

  std::string link(int id, int src_port, int dst_port, int src, int dst, int reverse,
                   int gbits) const {
    std::string text;
    for (int number : {id, src_port, dst_port}) (text += ',') += std::to_string(number);
    (text += ",4X,HDR,") += std::to_string(gbits);
    ((text += ',') += label(src)) += "/P";
    text += std::to_string(src_port);
    ((text += " - ") += label(dst)) += "/P";
    text += std::to_string(dst_port);
    (text += ',') += std::to_string(reverse);
    (text += ',') += link_partitions(src, dst);
    return text;
  }

  std::string label(int node) const {
    const Node &n = nodes_[node];
    // A switch has no hostname, so its quoted description is used without the quotes: "'leaf 3'"
    // gives "leaf 3".
    return n.hostname.empty() ? n.description.substr(1, n.description.size() - 2) : n.hostname;
  }

  const FabricShape &s_;
  std::vector<Node> nodes_;
  int first_leaf_ = 0, first_agg_ = 0, first_core_ = 0;
  int next_link_ = 1;
  std::vector<int> host_up_, leaf_up_, agg_up_;
};

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// hwloc makes one diff per kind, for a stand-in host name; the hosts' diffs
// differ from it only in that name.
void write_hardware(const std::string &dir, int hosts, const std::vector<std::string> &kinds) {
  std::filesystem::create_directories(dir);
  const std::string stand_in = "STANDINHOSTNAME";
  std::vector<std::string> templates(kinds.size());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    std::string ref = "kind" + std::to_string(k);
    fixtures::write_host_xml(dir + "/" + ref + ".xml", kinds[k], ref);
    std::string probe = dir + "/" + stand_in + ".diff.xml";
    fixtures::write_host_diff(probe, kinds[k], ref, stand_in, ref + ".xml");
    templates[k] = read_file(probe);
    std::filesystem::remove(probe);
  }
  for (int h = 0; h < hosts; ++h) {
    std::string text = templates[h % kinds.size()], name = host_name(h);
    for (size_t at; (at = text.find(stand_in)) != std::string::npos;)
      text.replace(at, stand_in.size(), name);
    std::ofstream(dir + "/" + name + ".diff.xml") << text;
  }
}

}  // namespace

// Writes the host count, the chosen names, each host's slot count, then one line per host of PU
// index and rank pairs; with 16 slots, host 2's ranks are 32 to 47.
void write_current_slots(const std::string &path, int hosts, int slots, int stride) {
  std::ofstream out(path);
  out << hosts << "\n";
  for (int h = 0; h < hosts; ++h) out << host_name(stride * h) << "\n";
  for (int h = 0; h < hosts; ++h) out << slots << (h + 1 < hosts ? " " : "\n");
  for (int h = 0; h < hosts; ++h) {
    for (int s = 0; s < slots; ++s) out << s << " " << h * slots + s << (s + 1 < slots ? " " : "");
    out << "\n";
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string write_fabric(const std::string &dir, const FabricShape &shape, bool hardware) {
  // hw is created even when hardware is false, and nothing is then written into it.
  std::filesystem::create_directories(dir + "/hw");
  Writer writer(shape);
  writer.build();
  std::string path = dir + "/" + kTopologyFile;
  writer.write(path);
  if (hardware) write_hardware(dir + "/hw", shape.hosts(), shape.kinds);
  return path;
}

}  // namespace quenza::bench
