/*
 * Unit tests for three topology helpers: partition lookup by name, ordering edges by their
 * destination's physical id, and destroying a null topology.
 */
#include <gtest/gtest.h>

#include <memory>

#include "quenza.h"
#include "test_support.h"

namespace {

// The duplicate "a" and the empty name show that the lookup returns the first equal entry; an
// unknown name gives -2 and a null name -1.
TEST(TopologyFindPartitionIdx, FirstMatchingNameOrAFailureCode) {
  quenza_topology_t t;
  t.partitions = {"a", "", "b", "a"};
  EXPECT_EQ(quenza_topology_find_partition_idx(&t, "a"), 0);
  EXPECT_EQ(quenza_topology_find_partition_idx(&t, ""), 1);
  EXPECT_EQ(quenza_topology_find_partition_idx(&t, "b"), 2);
  EXPECT_EQ(quenza_topology_find_partition_idx(&t, "c"), -2);
  EXPECT_EQ(quenza_topology_find_partition_idx(&t, nullptr), -1);
}

TEST(EdgeCompareDest, ComparesDestinationIdsByteWise) {
  quenza_node_t a, b;
  a.physical_id = "S10";
  b.physical_id = "S9";
  quenza_edge_t to_a, to_b, again_a;
  to_a.dest = again_a.dest = &a;
  to_b.dest = &b;
  EXPECT_LT(quenza_edge_compare_dest(&to_a, &to_b), 0);  // '1' < '9'
  EXPECT_GT(quenza_edge_compare_dest(&to_b, &to_a), 0);
  EXPECT_EQ(quenza_edge_compare_dest(&to_a, &again_a), 0);
}

TEST(TopologyDestruct, NullIsRefusedWithAMessage) {
  int result = 0;
  // capture runs the call and keeps its output, so both the return code and the error text are
  // checked.
  auto out = quenza::test::capture([&] { result = quenza_topology_destruct(nullptr); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out.err, "Error: Detaching from a NULL pointer\n");
}

}  // namespace
