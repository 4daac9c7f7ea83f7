// Hardware-topology files made with hwloc itself, for tests and for the
// example cluster. Hosts are hwloc synthetic topologies, described in hwloc's
// synthetic syntax ("pack:2 core:4 pu:2"); each carries its host name in the
// root object's "HostName" info, as topologies exported on real hosts do.
//
// Every function throws std::runtime_error naming the hwloc call that failed.
#pragma once

#include <string>

namespace quenza::fixtures {

// Writes the XML topology of host `host` built from `description` to `path`.
void write_host_xml(const std::string &path, const std::string &description,
                    const std::string &host);

// Writes to `path` an hwloc diff file that turns the reference topology (built
// from `description` for host `reference_host`) into the topology of host
// `host`; `refname` is the reference name the diff carries, e.g. "ref.xml".
void write_host_diff(const std::string &path, const std::string &description,
                     const std::string &reference_host, const std::string &host,
                     const std::string &refname);

}  // namespace quenza::fixtures
