// Attaching to each node the hwloc topology of its host.
//
// Hosts of one kind share a reference topology: a host's "<host>.diff.xml"
// is read only for the reference name it carries, so that a cluster of a
// thousand identical hosts holds one file and one loaded topology. A host
// without a usable diff file is its own reference.
#include <dirent.h>
#include <hwloc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware_directory.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace {

using quenza::HwlocTopology;

bool is_directory(const std::string &path) {
  DIR *dir = opendir(path.c_str());
  if (!dir) return false;
  closedir(dir);
  return true;
}

bool is_readable(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

std::vector<quenza_node_t *> nodes_to_load(const quenza_topology_t &topology, int count,
                                           quenza_node_t **nodes_list) {
  std::vector<quenza_node_t *> nodes;
  if (count == 0) {
    for (quenza_node_t *node : topology.nodes) nodes.push_back(node);
  } else if (count > 0) {
    nodes.assign(nodes_list, nodes_list + count);
  }
  return nodes;
}

// The reference name that the host's diff file carries, less its last four
// characters (the ".xml" of the reference file's name, whatever they are);
// nothing when the host has no diff file that hwloc can load. A diff that
// names no reference, or one too short to hold ".xml", cannot say which file
// to load, so it counts as absent too.
std::optional<std::string> diff_reference(const std::string &diff_path) {
  hwloc_topology_diff_t diff = nullptr;
  char *refname = nullptr;
  if (hwloc_topology_diff_load_xml(diff_path.c_str(), &diff, &refname) != 0) return std::nullopt;
  hwloc_topology_diff_destroy(diff);
  std::optional<std::string> name;
  std::string_view ref = refname ? refname : "";
  if (ref.size() >= 4)
    name = std::string(ref.substr(0, ref.size() - 4));
  else
    std::printf("Warning: %s names no reference topology file\n", diff_path.c_str());
  std::free(refname);
  return name;
}

// Sets up and loads one reference topology. Nothing when hwloc rejects the
// file (a note, and the caller goes on); `failed` when a later hwloc call
// fails (a line on standard error, and the caller stops).
struct LoadResult {
  HwlocTopology handle;
  bool failed = false;
};

LoadResult load_reference(const std::string &directory, const std::string &name) {
  hwloc_topology_t raw = nullptr;
  if (hwloc_topology_init(&raw) != 0) {
    std::fprintf(stderr, "hwloc_topology_init failed\n");
    return {nullptr, true};
  }
  HwlocTopology topo(raw);
  hwloc_topology_set_flags(raw, HWLOC_TOPOLOGY_FLAG_INCLUDE_DISALLOWED);
  std::string path = directory + "/" + name + ".xml";
  if (hwloc_topology_set_xml(raw, path.c_str()) == -1) {
    std::printf("Warning: no topology for %s\n", name.c_str());
    return {nullptr, false};
  }
  if (hwloc_topology_set_all_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_STRUCTURE) == -1) {
    std::fprintf(stderr, "hwloc_topology_set_all_types_filter failed\n");
    return {nullptr, true};
  }
  if (hwloc_topology_set_io_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_NONE) == -1) {
    std::fprintf(stderr, "hwloc_topology_set_io_types_filter failed\n");
    return {nullptr, true};
  }
  if (hwloc_topology_load(raw) == -1) {
    std::fprintf(stderr, "hwloc_topology_load failed\n");
    return {nullptr, true};
  }
  return {std::move(topo), false};
}

std::optional<std::size_t> name_index(const std::vector<std::string> &names,
                                      const std::string &name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// One pass over the nodes. `handles` runs parallel to the topology's
// reference names; it is the topology's once the pass ends, whether it
// succeeded or not, so that every loaded topology has exactly one owner and
// nodes never point at a destroyed one.
class HwlocLoader {
 public:
  HwlocLoader(quenza_topology_t &topology, std::string directory)
      : topology_(topology), directory_(std::move(directory)) {
    handles_ = std::move(topology_.hwloc_topos);
    handles_.resize(topology_.hwloc_topo_names.size());
  }
  ~HwlocLoader() {
    handles_.resize(topology_.hwloc_topo_names.size());
    topology_.hwloc_topos = std::move(handles_);
  }

  // false when hwloc failed to set up or load a reference.
  bool attach(quenza_node_t &node) {
    // Only a virtual node of nodes that are neither hosts nor switches lacks a
    // host name; it has no hardware of its own to look for.
    if (node.type == QUENZA_NODE_SWITCH || !node.hostname) return true;
    const std::string &host = *node.hostname;
    std::optional<std::string> reference = diff_reference(directory_ + "/" + host + ".diff.xml");
    if (reference) {
      ++diff_files_;
    } else {
      std::string own = directory_ + "/" + host + ".xml";
      if (!is_readable(own)) std::printf("Missing hwloc file: %s\n", own.c_str());
      reference = host;
    }
    std::vector<std::string> &names = topology_.hwloc_topo_names;
    std::optional<std::size_t> index = name_index(names, *reference);
    if (!index) {
      names.push_back(*reference);
      LoadResult loaded = load_reference(directory_, *reference);
      if (loaded.failed) return false;
      handles_.push_back(std::move(loaded.handle));
      // A rejected reference leaves the node as it was; later hosts that name
      // it get its index and no handle.
      if (!handles_.back()) return true;
      index = names.size() - 1;
    }
    node.hwloc_topo_idx = static_cast<int32_t>(*index);
    node.hwloc_topo = handles_[*index].get();
    return true;
  }

  int diff_files() const { return diff_files_; }

 private:
  quenza_topology_t &topology_;
  std::string directory_;
  std::vector<HwlocTopology> handles_;
  int diff_files_ = 0;
};

void print_summary(const quenza_topology_t &topology) {
  std::printf("%d hwloc topologies found:\n", static_cast<int>(topology.hwloc_topo_names.size()));
  for (const std::string &name : topology.hwloc_topo_names) std::printf("\t'%s'\n", name.c_str());
}

int load_hwloc(quenza_topology_t &topology, int count, quenza_node_t **nodes_list) {
  if (!topology.hwloc_path) {
    std::printf("No hwloc directory recorded in the topology\n");
    return -1;
  }
  std::string directory = quenza::resolve_hardware_directory(topology);
  if (!is_directory(directory)) {
    std::printf("Directory (%s) to hwloc does not exist\n", directory.c_str());
    return -1;
  }
  int diff_files = 0;
  {
    HwlocLoader loader(topology, directory);
    for (quenza_node_t *node : nodes_to_load(topology, count, nodes_list))
      if (!loader.attach(*node)) return -1;
    diff_files = loader.diff_files();
  }
  if (diff_files == 0) std::printf("Warning: no hwloc diff file found!\n");
  print_summary(topology);
  return 0;
}

}  // namespace

extern "C" int quenza_topology_load_hwloc(quenza_topology_t *topology, int count,
                                          quenza_node_t **nodes_list) {
  if (!topology) return -1;
  return quenza::exit_on_oom([&] { return load_hwloc(*topology, count, nodes_list); });
}
