// The switch tree of a partition (internal to the architecture build).
#pragma once

#include "quenza.h"

namespace quenza {

enum class SwitchTreeOutcome {
  kComplete,
  kUnreachedNode,  // tree complete; one partition node was named on standard output
  kNoHost,         // the partition holds no host
  kNoLevels,       // no partition edge leads from a host to another node
  kNotATree,       // the partition's nodes do not form levels above the hosts
};

// quenza_arch_extract_tree with the reason for its result. `arch.tree` is
// made, and `arch.hosts_by_name` filled, for the first two outcomes only.
SwitchTreeOutcome extract_switch_tree(quenza_topology_t &topology, int partition,
                                      quenza_arch_t &arch);

}  // namespace quenza
