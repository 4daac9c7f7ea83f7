// The targets that the load stress maps onto: a SCOTCH architecture whose
// terminals are slots, with the host of every terminal and the distance
// between every two terminals as SCOTCH computes it.
//
// A target owns its SCOTCH architectures; a sub-architecture points into the
// architecture it was cut from, so a target never moves (make it with one of
// the functions below and keep the pointer).
#pragma once

#include <scotch.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenza::bench {

class StressTarget {
 public:
  StressTarget() = default;
  StressTarget(const StressTarget &) = delete;
  StressTarget &operator=(const StressTarget &) = delete;
  ~StressTarget();

  // What the rows of the table call it, and a line on its tree.
  std::string name, description;

  // Storage for the architectures; the makers below fill them and say which
  // hold one, and the destructor releases those.
  SCOTCH_Arch arch, subarch;
  bool has_arch = false, has_subarch = false;

  // The architecture that SCOTCH_graphMap gets.
  SCOTCH_Arch *mapped() { return has_subarch ? &subarch : &arch; }
  int terminals() const { return static_cast<int>(host_of_.size()); }
  int hosts() const { return hosts_; }
  int host_of(int terminal) const { return host_of_[terminal]; }
  // The terminals of `host`, ascending.
  const std::vector<int> &terminals_of(int host) const { return terminals_of_[host]; }
  int64_t distance(int a, int b) const { return distance_[std::size_t(a) * terminals() + b]; }
  int64_t max_distance() const { return max_distance_; }
  // The distance between the two halves of SCOTCH's first bipartition of
  // the target: the distance that weighs the first cut.
  int64_t top_split_distance() const { return top_split_distance_; }

  // Takes the host of every terminal of mapped() (hosts numbered from 0)
  // and asks SCOTCH for the distances; false after a line on standard error
  // when SCOTCH refuses a terminal.
  bool measure(std::vector<int> host_of_terminal);

 private:
  int hosts_ = 0;
  std::vector<int> host_of_;
  std::vector<std::vector<int>> terminals_of_;
  std::vector<int64_t> distance_;
  int64_t max_distance_ = 0, top_split_distance_ = 0;
};

// The library's own target for the current slots of `topofile` (partition
// "batch"), from quenzascotch_build_current_arch: the tree-leaf architecture
// of the partition and its sub-architecture over the current slots of
// `current_slots`. Sets the QUENZA_* variables; null after a line on
// standard error when the library fails.
std::unique_ptr<StressTarget> library_target(const std::string &name, const std::string &topofile,
                                             const std::string &current_slots);

// A bare SCOTCH_archTleaf with the given levels (degrees and link costs from
// the root down), mapped whole; the `slot_levels` lowest levels make up a
// host.
std::unique_ptr<StressTarget> tleaf_target(const std::string &name, std::vector<int32_t> degrees,
                                           std::vector<int32_t> costs, int slot_levels);

}  // namespace quenza::bench
