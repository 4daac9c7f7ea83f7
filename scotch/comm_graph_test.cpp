/*
 * Builds graphs from small matrices through quenzascotch_build_comm_graph, reads back with
 * SCOTCH_graphData what SCOTCH holds, and compares the offsets, neighbours and arc loads with
 * expected arrays. Each graph is read before quenzascotch_free_comm_graph releases its arrays.
 * Refused inputs are checked by the exact line captured from standard error.
 */
#include "comm_graph.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// What SCOTCH holds after the build.
struct GraphContent {
  std::vector<SCOTCH_Num> verttab;
  std::vector<SCOTCH_Num> edgetab;
  std::vector<SCOTCH_Num> edlotab;
};

// Copies the arrays into vectors, so they outlive the graph. verttab holds vertnbr + 1 offsets,
// the last one being where the last vertex's arcs end. The build passes no vertex loads or labels,
// so both tables must read back as null.
GraphContent content_of(const SCOTCH_Graph &graph) {
  SCOTCH_Num base, vertnbr, edgenbr;
  SCOTCH_Num *verttab, *vendtab, *velotab, *vlbltab, *edgetab, *edlotab;
  SCOTCH_graphData(&graph, &base, &vertnbr, &verttab, &vendtab, &velotab, &vlbltab, &edgenbr,
                   &edgetab, &edlotab);
  EXPECT_EQ(base, 0);
  EXPECT_EQ(SCOTCH_graphCheck(&graph), 0) << "SCOTCH refuses the graph";
  EXPECT_EQ(velotab, nullptr);
  EXPECT_EQ(vlbltab, nullptr);
  return {
      {verttab, verttab + vertnbr + 1}, {edgetab, edgetab + edgenbr}, {edlotab, edlotab + edgenbr}};
}

// Row pointers into a matrix given row after row.
std::vector<double *> rows_of(std::vector<double> &values, int n) {
  std::vector<double *> rows;
  for (int i = 0; i < n; i++) rows.push_back(values.data() + i * n);
  return rows;
}

// The arc loads of the graph of a 2 x 2 or 3 x 3 matrix, given row after
// row, for a target whose farthest slots lie `distance` apart.
std::vector<SCOTCH_Num> loads_of(std::vector<double> matrix, int64_t distance = 1) {
  // Only the order is taken from the size: nine values make 3 x 3, and any other size is read as 2
  // x 2.
  int n = matrix.size() == 9 ? 3 : 2;
  std::vector<double *> rows = rows_of(matrix, n);
  SCOTCH_Graph graph;
  // A failed build records a failure and returns no loads, so the caller's comparison fails as
  // well.
  if (quenzascotch_build_comm_graph(rows.data(), n, &graph, distance) != 0) {
    ADD_FAILURE() << "no graph";
    return {};
  }
  // Copied before the free below, which releases the arrays that edlotab points into.
  std::vector<SCOTCH_Num> loads = content_of(graph).edlotab;
  quenzascotch_free_comm_graph(&graph);
  return loads;
}

struct GraphCase {
  const char *name;
  std::vector<double> matrix;  // row after row
  std::vector<SCOTCH_Num> loads;
};

TEST(CommGraph, LoadsAreTrafficBothWaysOverTheSmallestEntryOfAtLeastOneHundredth) {
  // Loads come out in vertex order, each vertex's arcs by ascending neighbour. In "one-way
  // traffic", pair (0,1) carries (8 + 0) / 2 = 4 and pairs (0,2) and (1,2) carry 2 each. The
  // diagonal is 0, so the divisor is 2, and the loads read {2, 1 | 2, 1 | 1, 1}.
  const std::vector<GraphCase> cases = {
      {"divisor from an off-diagonal entry", {0, 5, 3, 0}, {1, 1}},
      {"divisor from the diagonal", {0.5, 2, 2, 0.5}, {4, 4}},
      {"entries below 0.01 are no divisor", {1, 0.005, 0.005, 0}, {0, 0}},
      {"all zeros", {0, 0, 0, 0}, {0, 0}},
      {"no divisor: loads are entries negated", {0, -4, -2, 0.005}, {3, 3}},
      {"less than no traffic is none", {1, -3, 2, -3, 0, 2, 2, 2, 0}, {0, 2, 0, 2, 2, 2}},
      {"one-way traffic counts both ways", {0, 8, 2, 0, 0, 4, 2, 0, 0}, {2, 1, 2, 1, 1, 1}},
  };
  for (const GraphCase &c : cases) EXPECT_EQ(loads_of(c.matrix), c.loads) << c.name;
}

TEST(CommGraph, EveryVertexHasAnArcToEveryOtherInAscendingOrder) {
  std::vector<double> matrix(16, 1.0);
  std::vector<double *> rows = rows_of(matrix, 4);
  SCOTCH_Graph graph;
  ASSERT_EQ(quenzascotch_build_comm_graph(rows.data(), 4, &graph, 1), 0);
  GraphContent got = content_of(graph);
  // With n = 4, vertex i's arcs start at i x 3, and each vertex lists the other three, skipping
  // itself.
  EXPECT_EQ(got.verttab, (std::vector<SCOTCH_Num>{0, 3, 6, 9, 12}));
  EXPECT_EQ(got.edgetab, (std::vector<SCOTCH_Num>{1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
  quenzascotch_free_comm_graph(&graph);
}

TEST(CommGraph, OneProcessHasOneVertexAndNoArc) {
  std::vector<double> matrix = {7};
  std::vector<double *> rows = rows_of(matrix, 1);
  SCOTCH_Graph graph;
  ASSERT_EQ(quenzascotch_build_comm_graph(rows.data(), 1, &graph, 1), 0);
  GraphContent got = content_of(graph);
  // One vertex with no arc: both offsets are 0, and edgenbr is 0 even though one entry was
  // allocated.
  EXPECT_EQ(got.verttab, (std::vector<SCOTCH_Num>{0, 0}));
  EXPECT_TRUE(got.edgetab.empty());
  quenzascotch_free_comm_graph(&graph);
}

struct FitCase {
  const char *name;
  std::vector<double> matrix;  // row after row, 3 x 3
  int64_t distance;            // between the target's two farthest slots
  std::vector<SCOTCH_Num> loads;
};

// A sum of loads that, times the distance, passes 2^30 could wrap a sum
// around inside SCOTCH's mapping; the loads are then divided by one factor.
TEST(CommGraph, LoadsTooLargeForSCOTCHsSumsShareOneFactor) {
  // In the first two cases the diagonal 1 makes the divisor 1. 6 x 178956970 = 1073741820 stays
  // under 2^30 = 1073741824, while 6 x 178956971 = 1073741826 passes it, so only the second gets a
  // factor.
  const std::vector<FitCase> cases = {
      {"at the bound, untouched",
       {1, 178956970, 178956970, 178956970, 0, 178956970, 178956970, 178956970, 0},
       1,
       {178956970, 178956970, 178956970, 178956970, 178956970, 178956970}},
      {"one past it, divided",
       {1, 178956971, 178956971, 178956971, 0, 178956971, 178956971, 178956971, 0},
       1,
       {178956970, 178956970, 178956970, 178956970, 178956970, 178956970}},
      {"heavy and light over a long distance, light stays 1",
       {1, 1e12, 1, 1e12, 0, 1, 1, 1, 0},
       850,
       {631610, 1, 631610, 1, 1, 1}},
      {"quotients beyond 32 bits are divided, not refused",
       {0.01, 1e300, 0, 1e300, 0, 0, 0, 0, 0},
       0,
       {536870912, 0, 536870912, 0, 0, 0}},
      // The bound over the distance leaves room for 8: six loads of 1, and
      // the heavy pair shares half of it.
      {"loaded arcs past half the bound, heavy still apart",
       {1, 100, 1, 100, 0, 1, 1, 1, 0},
       int64_t{1} << 27,
       {2, 1, 2, 1, 1, 1}},
      // Room for 2: no load may pass 1, whatever the count of loaded arcs.
      {"loaded arcs past the bound, no pair above it",
       {1, 100, 1, 100, 0, 1, 1, 1, 0},
       int64_t{1} << 29,
       {1, 1, 1, 1, 1, 1}},
  };
  for (const FitCase &c : cases) EXPECT_EQ(loads_of(c.matrix, c.distance), c.loads) << c.name;
}

struct RefusedCase {
  const char *name;
  std::vector<double> matrix;
  int n;
  std::string err;
};

TEST(CommGraph, RefusesOrdersAndTrafficThatSCOTCHCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<RefusedCase> cases = {
      {"no process", {}, 0, "Error: the communication matrix is empty (n = 0)\n"},
      {"negative order", {}, -2, "Error: the communication matrix is empty (n = -2)\n"},
      {"arcs beyond 32 bits",
       {},
       46342,
       "Error: 46342 processes are too many: SCOTCH can count the arcs of 46341\n"},
      {"not a number",
       {1, 1, nan, 0},
       2,
       "Error: comm matrix entry mat[1][0] = nan divided by 1.000000 is beyond SCOTCH's 32-bit "
       "loads\n"},
      {"infinite traffic",
       {1, -inf, 1, 0},
       2,
       "Error: comm matrix entry mat[0][1] = -inf divided by 1.000000 is beyond SCOTCH's 32-bit "
       "loads\n"},
  };
  for (RefusedCase c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> one = {0};
    // An empty matrix gets one 1 x 1 row so that rows.data() is not null. The order check then
    // refuses n before any row is read, even for 46342.
    std::vector<double *> rows = c.matrix.empty() ? rows_of(one, 1) : rows_of(c.matrix, c.n);
    SCOTCH_Graph graph;
    testing::internal::CaptureStderr();
    EXPECT_EQ(quenzascotch_build_comm_graph(rows.data(), c.n, &graph, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

}  // namespace
