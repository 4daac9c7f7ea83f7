// The topology reader on arbitrary file contents. The scratch directory holds
// a hardware directory "hw" with one host made by hwloc, so that a hardware
// line naming it passes and the reader goes on to the nodes and edges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hwloc_fixtures.h"
#include "quenza.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string hw = quenza::fuzz::scratch_dir() + "/hw";
  std::filesystem::create_directory(hw);
  quenza::fixtures::write_host_xml(hw + "/node01.xml", "pack:2 core:2 pu:2", "node01");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = quenza::fuzz::write_scratch_file("topology", data, size);
  // Edge ids then start from 0 for every input, as for a fresh process.
  quenza_edge_reset_uid();
  char *path = strdup(file.c_str());
  if (quenza_topology_t *topology = quenza_topology_construct(path))
    quenza_topology_destruct(topology);  // frees the path with it
  else
    std::free(path);
  return 0;
}
