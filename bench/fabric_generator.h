// Large fabrics written as topology files, for the benchmarks.
//
// A three-level fat tree: pods of leaf switches, each leaf cabled to the
// hosts below it and to every aggregation switch of its pod. A pod's
// aggregation switches come in groups of twins: the switches of group g all
// lead to the pod's leaves and to the core switches of core group g, and the
// core switches of group g all lead to group g of every pod, so the reader
// folds both levels (and leaves that carry no host) into virtual nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenza::bench {

struct FabricShape {
  int pods = 196;
  int leaves_per_pod = 16;
  int hosted_leaves = 16;  // leaves of each pod that carry hosts, the first ones
  int hosts_per_leaf = 32;
  int twin_groups = 2;        // aggregation groups per pod, and core groups
  int aggregation_twins = 2;  // switches per aggregation group
  int core_twins = 4;         // switches per core group
  int cables_up = 2;          // cables from a leaf to each of its aggregation switches
  int paths_per_host = 1;
  // hwloc synthetic descriptions of the kinds of host; host i is of kind
  // i % kinds.size() and belongs to partition 0 and partition 1 + its kind.
  std::vector<std::string> kinds = {"pack:2 l3:2 core:8 pu:2", "pack:2 core:16 pu:2",
                                    "pack:4 l3:2 core:6 pu:2"};

  int hosts() const { return pods * hosted_leaves * hosts_per_leaf; }
  int switches() const {
    return pods * (leaves_per_pod + twin_groups * aggregation_twins) + twin_groups * core_twins;
  }
};

// About `hosts` hosts, `per_leaf` on each leaf, sixteen leaves to a pod.
FabricShape fat_tree(int hosts, int per_leaf = 32);

// Few hosts and many switches: 32 * scale pods of 32 leaves, one leaf in each
// pod carrying two hosts; the other leaves of a pod are twins.
FabricShape switch_heavy(int scale);

// The topology file's name: quenza_draw draws every "*-nodes.txt" of a
// directory.
inline constexpr const char *kTopologyFile = "fabric-nodes.txt";

// Writes `dir`/fabric-nodes.txt and returns its path. With `hardware`, also the
// hardware directory `dir`/hw: one reference topology per kind of host made
// with hwloc, and for every host a diff file against its kind's reference.
// Host i is named host_name(i).
std::string write_fabric(const std::string &dir, const FabricShape &shape, bool hardware);

std::string host_name(int host);

// Writes a current-slots file: `hosts` hosts, every `stride`-th from host 0,
// each with its PUs of OS index 0 .. `slots` - 1, ranks in order.
void write_current_slots(const std::string &path, int hosts, int slots, int stride);

}  // namespace quenza::bench
