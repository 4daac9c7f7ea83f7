/*
 * Builds hwloc synthetic topologies whose root carries a HostName info, and exports them either
 * whole as XML or as a diff from a reference host's topology to another host's. Every hwloc result
 * goes through check, which throws on any nonzero value.
 */
#include "hwloc_fixtures.h"

#include <hwloc.h>

#include <memory>
#include <stdexcept>

#include "quenza.h"

namespace quenza::fixtures {
namespace {

using Topology = HwlocTopology;

void check(int result, const char *call) {
  if (result != 0) throw std::runtime_error(std::string(call) + " failed");
}

Topology synthetic_host(const std::string &description, const std::string &host) {
  hwloc_topology_t raw = nullptr;
  check(hwloc_topology_init(&raw), "hwloc_topology_init");
  // Wrapped before the first call that can throw, so the wrapper holds the handle on every later
  // path.
  Topology topology(raw);
  check(hwloc_topology_set_synthetic(raw, description.c_str()), "hwloc_topology_set_synthetic");
  check(hwloc_topology_load(raw), "hwloc_topology_load");
  // The info is added after load, when the root object exists.
  check(hwloc_obj_add_info(hwloc_get_root_obj(raw), "HostName", host.c_str()),
        "hwloc_obj_add_info");
  return topology;
}

}  // namespace

void write_host_xml(const std::string &path, const std::string &description,
                    const std::string &host) {
  Topology topology = synthetic_host(description, host);
  check(hwloc_topology_export_xml(topology.get(), path.c_str(), 0), "hwloc_topology_export_xml");
}

void write_host_diff(const std::string &path, const std::string &description,
                     const std::string &reference_host, const std::string &host,
                     const std::string &refname) {
  Topology reference = synthetic_host(description, reference_host);
  Topology own = synthetic_host(description, host);
  hwloc_topology_diff_t diff = nullptr;
  int built = hwloc_topology_diff_build(reference.get(), own.get(), 0, &diff);
  // A diff that hwloc finds too complex cannot be exported.
  int exported =
      built == 0 ? hwloc_topology_diff_export_xml(diff, refname.c_str(), path.c_str()) : -1;
  // The diff is destroyed before either check can throw, so a failed build or export does not
  // leave it behind.
  if (diff) hwloc_topology_diff_destroy(diff);
  check(built, "hwloc_topology_diff_build");
  check(exported, "hwloc_topology_diff_export_xml");
}

}  // namespace quenza::fixtures
