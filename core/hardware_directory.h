// Where a topology's hardware files are: the directory as written when it is
// absolute, else below the directory of the topology file (not the working
// directory), so that a topology and its hardware files can move together.
// Inline so that the programs built on the library resolve it exactly as the
// library does.
#pragma once

#include <libgen.h>

#include <string>

#include "quenza.h"

namespace quenza {

inline std::string resolve_hardware_directory(const std::string &written,
                                              const char *topology_path) {
  if (!written.empty() && written[0] == '/') return written;
  std::string copy = topology_path ? topology_path : "";
  return std::string(dirname(copy.data())) + "/" + written;
}

// The same for a topology read from a file that names a hardware directory
// (the caller has made sure it does).
inline std::string resolve_hardware_directory(const quenza_topology_t &topology) {
  return resolve_hardware_directory(*topology.hwloc_path, topology.topology_path.get());
}

}  // namespace quenza
