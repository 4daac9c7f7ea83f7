// libquenza as outside programs see it: the core functions under their own
// names with C linkage, the reader's private helpers not at all.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(LibraryExports, GraphReaderAndLineFunctionsByNameOnly) {
  // RTLD_NOW makes dlopen resolve every symbol at load, so a library with an unresolved reference
  // fails here rather than later. RTLD_LOCAL keeps its symbols out of the global namespace.
  void *library = dlopen(QUENZA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Each core function must be found under its plain name, which only C linkage gives.
  for (const char *name : {
           "quenza_node_construct", "quenza_node_destruct", "quenza_edge_construct",
           "quenza_edge_destruct", "quenza_edge_merge", "quenza_edge_reset_uid",
           "quenza_edge_is_in_partition", "quenza_node_is_in_partition",
           "quenza_physical_link_construct", "quenza_physical_link_destruct",
           "quenza_path_construct", "quenza_path_destruct", "quenza_edge_pretty_print",
           "quenza_node_pretty_print", "quenza_link_pretty_print", "quenza_line_get",
           "quenza_line_get_next_token", "quenza_topology_construct",
           "quenza_topology_destruct", "quenza_topology_find_partition_idx",
           "quenza_edge_compare_dest", "quenza_topology_find_reverse_edges",
           "quenza_topology_merge_similar_nodes", "quenza_node_make_virtual_id"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  // These helpers must have no exported symbol at all.
  for (const char *name :
       {"quenza_line_get_next_field", "quenza_node_type_decode", "quenza_partitions_parse"})
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
