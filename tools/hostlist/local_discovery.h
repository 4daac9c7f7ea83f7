// What a rank finds out about itself before the exchange.
#pragma once

#include <string>

#include "quenza.h"

namespace quenza::hostlist {

struct LocalDiscovery {
  HwlocTopology topology;  // the live hardware, loaded with hwloc's defaults
  int pu_index = -1;       // OS index of the lowest PU of the rank's binding; -1 if none
  std::string name;        // the MPI processor name
};

LocalDiscovery discover_local();

}  // namespace quenza::hostlist
