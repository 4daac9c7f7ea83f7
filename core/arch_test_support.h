// Fixtures of the architecture's tests: hosts' hardware made by hwloc itself.
#pragma once

#include <string>
#include <vector>

#include "quenza.h"

namespace quenza::test {

// A synthetic hwloc topology ("pack:2 core:2 pu:2"), filtered as the hardware
// loader filters what it loads. With `keep_pus` given, restricted to the PUs
// of those OS indexes, which leaves objects with fewer children.
HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus = {});

// Writes the topology as hwloc XML to `path`.
void write_host_xml(hwloc_topology_t topology, const std::string &path);

}  // namespace quenza::test
