// Giving a built architecture its resources: the hosts, PUs and ranks of the
// current allocation (from the current-slots file), or every host with all
// its PUs. Without slots the leaves stay whole hosts; with slots every leaf
// becomes one PU of one host: slot-tree leaf s of the host on switch-tree leaf
// h is leaf h * L + s, L being the slot-tree leaf count all hosts share.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "out_of_memory.h"
#include "quenza.h"

namespace {

// The current-slots reader's outputs, given back on every path.
struct SlotsFile {
  SlotsFile() = default;
  SlotsFile(const SlotsFile &) = delete;
  SlotsFile &operator=(const SlotsFile &) = delete;
  ~SlotsFile() {
    for (int h = 0; h < num_hosts; ++h) std::free(names[h]);
    std::free(names);
    std::free(cumulative);
    std::free(slots);
    std::free(ranks);
  }

  int read() {
    return quenza_arch_read_current_slots(&num_hosts, &names, &cumulative, &slots, &ranks);
  }
  int first_pair(int h) const { return cumulative[h]; }
  int end_pair(int h) const { return cumulative[h + 1]; }

  int num_hosts = 0;
  char **names = nullptr;
  int *cumulative = nullptr;
  int *slots = nullptr;
  int *ranks = nullptr;
};

// Without slots every host after the first one that offers slots must offer
// as many (hosts before it may offer none).
class SameSlotCount {
 public:
  bool accept(int count) {
    if (!constant_num_slots_) {
      if (count == 0) return true;
      constant_num_slots_ = count;
    }
    if (count == *constant_num_slots_) return true;
    std::fprintf(stderr, "Oups: the same number of cores by node is needed!\n");
    return false;
  }

 private:
  std::optional<int> constant_num_slots_;
};

int num_pus(const quenza_arch_node_t &host) {
  int n = 0;
  for (int32_t leaf : host.os_to_leaf) n += leaf >= 0;
  return n;
}

// One leaf per host, the whole host.
void set_host_leaves(quenza_arch_t &arch, const std::vector<quenza_arch_node_t *> &hosts) {
  arch.leaf_table.assign(quenza_arch_tree_get_num_leaves(arch.tree.get()), {});
  arch.current_leaves.clear();
  for (quenza_arch_node_t *host : hosts) {
    arch.current_leaves.push_back(host->switch_leaf);
    arch.leaf_table[host->switch_leaf] = {host, -1};
  }
  arch.num_current_leaves = static_cast<int32_t>(arch.current_leaves.size());
}

// Sizes the leaf table for every PU of every switch-tree leaf; nullopt when
// the hosts' slot trees differ in their leaf count (the tree below the
// switches must be the same for all) or the table would outgrow an int.
std::optional<int32_t> size_slot_leaves(quenza_arch_t &arch,
                                        const std::vector<quenza_arch_node_t *> &hosts) {
  const int32_t slot_leaves = quenza_arch_tree_get_num_leaves(hosts.front()->slot_tree.get());
  for (quenza_arch_node_t *host : hosts)
    if (quenza_arch_tree_get_num_leaves(host->slot_tree.get()) != slot_leaves) return std::nullopt;
  const int64_t leaves =
      int64_t{quenza_arch_tree_get_num_leaves(arch.tree.get())} * int64_t{slot_leaves};
  if (leaves > INT32_MAX) {
    std::fprintf(stderr, "Error: the architecture has more slots than an int counts\n");
    return std::nullopt;
  }
  arch.leaf_table.assign(static_cast<std::size_t>(leaves), {});
  arch.current_leaves.clear();
  return slot_leaves;
}

void add_slot_leaf(quenza_arch_t &arch, int32_t slot_leaves, quenza_arch_node_t *host,
                   int32_t os_index) {
  const int32_t leaf = host->switch_leaf * slot_leaves + host->os_to_leaf[os_index];
  arch.leaf_table[leaf] = {host, os_index};
  arch.current_leaves.push_back(leaf);
}

// The switch tree gives way to the switch tree joined with the first host's
// slot tree.
void join_slot_tree(quenza_arch_t &arch, const quenza_arch_node_t &first) {
  arch.num_current_leaves = static_cast<int32_t>(arch.current_leaves.size());
  arch.tree.reset(quenza_arch_tree_merge(arch.tree.get(), first.slot_tree.get()));
}

bool has_switch_tree(const quenza_arch_t &arch) {
  if (arch.tree && arch.topology && !arch.hosts_by_name.empty()) return true;
  std::fprintf(stderr, "Error: the architecture has no switch tree: build it first\n");
  return false;
}

// ---------------------------------------------------------------------------
// Current resources

// The arch nodes of the file's hosts, in file order; empty (with a line for a
// host named twice) when a host has none.
std::vector<quenza_arch_node_t *> find_hosts(const quenza_arch_t &arch, const SlotsFile &file) {
  std::vector<quenza_arch_node_t *> hosts;
  for (int h = 0; h < file.num_hosts; ++h) {
    quenza_arch_node_t *host = arch.hosts_by_name.find(file.names[h]);
    if (!host) return {};
    for (quenza_arch_node_t *seen : hosts)
      if (seen == host) {
        std::fprintf(stderr, "Error: %s: host %s is named twice\n",
                     std::getenv("QUENZA_CURRENTSLOTS"), file.names[h]);
        return {};
      }
    hosts.push_back(host);
  }
  return hosts;
}

// A slot number must be the OS index of a PU of its host: the -1 of an
// unbound process, or an index beyond or between the host's PUs, is refused.
bool check_slots(const quenza_arch_node_t &host, const SlotsFile &file, int h) {
  for (int i = file.first_pair(h); i < file.end_pair(h); ++i) {
    const int slot = file.slots[i];
    if (slot >= 0 && slot < host.num_slots && host.os_to_leaf[slot] >= 0) continue;
    std::fprintf(stderr, "Error: %s: slot %d of host %s is not a processing unit of that host\n",
                 std::getenv("QUENZA_CURRENTSLOTS"), slot, host.name);
    return false;
  }
  return true;
}

void set_current_slots(quenza_arch_node_t &host, const SlotsFile &file, int h) {
  host.num_current_slots = file.end_pair(h) - file.first_pair(h);
  host.current_slots.clear();
  host.leaf_ranks.assign(quenza_arch_tree_get_num_leaves(host.slot_tree.get()), -1);
  for (int i = file.first_pair(h); i < file.end_pair(h); ++i) {
    const int32_t leaf = host.os_to_leaf[file.slots[i]];
    host.current_slots.push_back(leaf);
    host.leaf_ranks[leaf] = file.ranks[i];  // a later pair on the same PU wins
  }
}

int set_current(quenza_arch_t &arch) {
  if (!has_switch_tree(arch)) return -1;
  SlotsFile file;
  if (file.read() != 0) return -1;
  std::vector<quenza_arch_node_t *> hosts = find_hosts(arch, file);
  if (hosts.empty()) return -1;
  std::vector<quenza_node_t *> nodes;
  for (quenza_arch_node_t *host : hosts) nodes.push_back(host->node);
  int rc = quenza_topology_load_hwloc(arch.topology.get(), file.num_hosts, nodes.data());
  if (rc != 0) return rc;

  SameSlotCount same;
  for (int h = 0; h < file.num_hosts; ++h) {
    if ((rc = quenza_arch_node_build_slot_tree(hosts[h])) != 0) return rc;
    if (!arch.slots_are_leaves && !same.accept(file.end_pair(h) - file.first_pair(h))) return -1;
    if (!check_slots(*hosts[h], file, h)) return -1;
    set_current_slots(*hosts[h], file, h);
  }
  if (!arch.slots_are_leaves) {
    set_host_leaves(arch, hosts);
    return 0;
  }
  std::optional<int32_t> slot_leaves = size_slot_leaves(arch, hosts);
  if (!slot_leaves) return -1;
  for (int h = 0; h < file.num_hosts; ++h)
    for (int i = file.first_pair(h); i < file.end_pair(h); ++i)
      add_slot_leaf(arch, *slot_leaves, hosts[h], file.slots[i]);
  join_slot_tree(arch, *hosts.front());
  return 0;
}

// ---------------------------------------------------------------------------
// Global resources

int set_global(quenza_arch_t &arch) {
  if (!has_switch_tree(arch)) return -1;
  int rc = quenza_topology_load_hwloc(arch.topology.get(), 0, nullptr);
  if (rc != 0) return rc;
  std::vector<quenza_arch_node_t *> hosts;
  for (quenza_arch_node_t *host : arch.hosts_by_name) hosts.push_back(host);
  SameSlotCount same;
  for (quenza_arch_node_t *host : hosts) {
    if ((rc = quenza_arch_node_build_slot_tree(host)) != 0) return rc;
    host->num_current_slots = num_pus(*host);
    if (!arch.slots_are_leaves && !same.accept(host->num_current_slots)) return -1;
  }
  if (!arch.slots_are_leaves) {
    set_host_leaves(arch, hosts);
    return 0;
  }
  std::optional<int32_t> slot_leaves = size_slot_leaves(arch, hosts);
  if (!slot_leaves) return -1;
  for (quenza_arch_node_t *host : hosts)
    for (int32_t p = 0; p < host->num_slots; ++p)
      if (host->os_to_leaf[p] >= 0) add_slot_leaf(arch, *slot_leaves, host, p);
  join_slot_tree(arch, *hosts.front());
  return 0;
}

}  // namespace

extern "C" {

int quenza_arch_set_current_resources(quenza_arch_t *arch) {
  return quenza::exit_on_oom([&] { return set_current(*arch); });
}

int quenza_arch_set_global_resources(quenza_arch_t *arch) {
  return quenza::exit_on_oom([&] { return set_global(*arch); });
}

}  // extern "C"
