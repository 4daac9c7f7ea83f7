#include "arch_test_support.h"

#include <gtest/gtest.h>

namespace quenza::test {

HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus) {
  hwloc_topology_t raw = nullptr;
  hwloc_topology_init(&raw);
  HwlocTopology topology(raw);
  EXPECT_EQ(hwloc_topology_set_synthetic(raw, description.c_str()), 0) << description;
  hwloc_topology_set_all_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
  hwloc_topology_set_io_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_NONE);
  EXPECT_EQ(hwloc_topology_load(raw), 0) << description;
  if (!keep_pus.empty()) {
    hwloc_bitmap_t set = hwloc_bitmap_alloc();
    for (unsigned pu : keep_pus) hwloc_bitmap_set(set, pu);
    EXPECT_EQ(hwloc_topology_restrict(raw, set, 0), 0) << description;
    hwloc_bitmap_free(set);
  }
  return topology;
}

void write_host_xml(hwloc_topology_t topology, const std::string &path) {
  EXPECT_EQ(hwloc_topology_export_xml(topology, path.c_str(), 0), 0) << path;
}

}  // namespace quenza::test
