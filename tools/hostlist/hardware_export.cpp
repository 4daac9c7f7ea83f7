#include "hardware_export.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hardware_directory.h"

namespace quenza::hostlist {

namespace {

constexpr ExportOutcome kFinished{0, true};

bool opens_for_reading(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

ExportOutcome export_hardware(hwloc_topology_t live, const std::string &host) {
  const char *topofile = std::getenv("QUENZA_TOPOFILE");
  if (!topofile) {
    std::fprintf(stderr, "Error: you need to set QUENZA_TOPOFILE in your environment.\n");
    return kFinished;
  }
  quenza::TopologyPtr topology = quenza::construct_topology(topofile);
  if (!topology) return {-1, false};
  // Without a directory there is nowhere to put the file, and no program of
  // the library would look for one.
  if (!topology->hwloc_path) {
    std::fprintf(stderr, "No hwloc directory recorded in the topology\n");
    return kFinished;
  }

  const std::string stem = quenza::resolve_hardware_directory(*topology) + "/" + host;
  const std::string xml = stem + ".xml";
  if (opens_for_reading(stem + ".diff.xml") || opens_for_reading(xml)) return kFinished;
  if (hwloc_topology_export_xml(live, xml.c_str(), 0) == -1) {
    std::fprintf(stderr, "Error: cannot export the hardware topology to %s: %s\n", xml.c_str(),
                 std::strerror(errno));
    return {-1, false};
  }
  return kFinished;
}

}  // namespace quenza::hostlist
