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

// Exports `live` as "<dir>/<host>.xml" unless a name "<dir>/<host>.diff.xml"
// or "<dir>/<host>.xml" exists, of any kind, dir being the hardware directory
// of the topology that QUENZA_TOPOFILE names. An existing file is never read
// or replaced, not even one that appears while the export is made.
ExportOutcome export_hardware(hwloc_topology_t live, const std::string &host);

}  // namespace quenza::hostlist
