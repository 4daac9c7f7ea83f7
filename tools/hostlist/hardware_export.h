// The first rank of each host makes sure that the topology's hardware
// directory holds a hardware topology of its host.
#pragma once

#include <string>

#include "quenza.h"

namespace quenza::hostlist {

struct ExportOutcome {
  int status;     // what main returns
  bool finalize;  // whether MPI ends in order (MPI_Finalize) first
};

// Exports `live` as "<dir>/<host>.xml" unless "<dir>/<host>.diff.xml" or
// "<dir>/<host>.xml" opens for reading, dir being the hardware directory of
// the topology that QUENZA_TOPOFILE names. An existing file is never read or
// replaced.
ExportOutcome export_hardware(hwloc_topology_t live, const std::string &host);

}  // namespace quenza::hostlist
