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

GraphContent content_of(const SCOTCH_Graph &graph) {
  SCOTCH_Num base, vertnbr, edgenbr;
  SCOTCH_Num *verttab, *vendtab, *velotab, *vlbltab, *edgetab, *edlotab;
  SCOTCH_graphData(&graph, &base, &vertnbr, &verttab, &vendtab, &velotab, &vlbltab, &edgenbr,
                   &edgetab, &edlotab);
  EXPECT_EQ(base, 0);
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

struct GraphCase {
  const char *name;
  std::vector<double> matrix;  // row after row
  std::vector<SCOTCH_Num> loads;
};

TEST(CommGraph, LoadsAreEntriesOverTheSmallestEntryOfAtLeastOneHundredth) {
  const std::vector<GraphCase> cases = {
      {"divisor from an off-diagonal entry", {0, 5, 3, 0}, {1, 1}},
      {"divisor from the diagonal", {0.5, 2, 2, 0.5}, {4, 4}},
      {"entries below 0.01 are no divisor", {0, 0.005, 1, 0}, {0, 1}},
      {"all zeros", {0, 0, 0, 0}, {0, 0}},
      {"no divisor: loads are entries negated", {0, -2, 0.005, 0}, {2, 0}},
      {"negative entry with a divisor", {0, -3, 0.5, 0}, {-6, 1}},
      {"the matrix is not made symmetric", {0, 1, 2, 3, 0, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6}},
  };
  for (GraphCase c : cases) {
    SCOPED_TRACE(c.name);
    int n = c.matrix.size() == 9 ? 3 : 2;
    std::vector<double *> rows = rows_of(c.matrix, n);
    SCOTCH_Graph graph;
    ASSERT_EQ(quenzascotch_build_comm_graph(rows.data(), n, &graph), 0);
    GraphContent got = content_of(graph);
    EXPECT_EQ(got.edlotab, c.loads);
    quenzascotch_free_comm_graph(&graph);
  }
}

TEST(CommGraph, EveryVertexHasAnArcToEveryOtherInAscendingOrder) {
  std::vector<double> matrix(16, 1.0);
  std::vector<double *> rows = rows_of(matrix, 4);
  SCOTCH_Graph graph;
  ASSERT_EQ(quenzascotch_build_comm_graph(rows.data(), 4, &graph), 0);
  GraphContent got = content_of(graph);
  EXPECT_EQ(got.verttab, (std::vector<SCOTCH_Num>{0, 3, 6, 9, 12}));
  EXPECT_EQ(got.edgetab, (std::vector<SCOTCH_Num>{1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
  EXPECT_EQ(SCOTCH_graphCheck(&graph), 0);
  quenzascotch_free_comm_graph(&graph);
}

TEST(CommGraph, OneProcessHasOneVertexAndNoArc) {
  std::vector<double> matrix = {7};
  std::vector<double *> rows = rows_of(matrix, 1);
  SCOTCH_Graph graph;
  ASSERT_EQ(quenzascotch_build_comm_graph(rows.data(), 1, &graph), 0);
  GraphContent got = content_of(graph);
  EXPECT_EQ(got.verttab, (std::vector<SCOTCH_Num>{0, 0}));
  EXPECT_TRUE(got.edgetab.empty());
  quenzascotch_free_comm_graph(&graph);
}

struct RefusedCase {
  const char *name;
  std::vector<double> matrix;
  int n;
  std::string err;
};

TEST(CommGraph, RefusesWhatSCOTCHIntegersCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<RefusedCase> cases = {
      {"no process", {}, 0, "Error: the communication matrix is empty (n = 0)\n"},
      {"negative order", {}, -2, "Error: the communication matrix is empty (n = -2)\n"},
      {"arcs beyond 32 bits",
       {},
       46342,
       "Error: 46342 processes are too many: SCOTCH can count the arcs of 46341\n"},
      {"load beyond 32 bits",
       {0, 1e12, 0.01, 0},
       2,
       "Error: comm matrix entry mat[0][1] = 1000000000000.000000 divided by 0.010000 is "
       "beyond SCOTCH's 32-bit loads\n"},
      {"not a number",
       {0, 1, nan, 0},
       2,
       "Error: comm matrix entry mat[1][0] = nan divided by 1.000000 is beyond SCOTCH's 32-bit "
       "loads\n"},
  };
  for (RefusedCase c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> one = {0};
    std::vector<double *> rows = c.matrix.empty() ? rows_of(one, 1) : rows_of(c.matrix, c.n);
    SCOTCH_Graph graph;
    testing::internal::CaptureStderr();
    EXPECT_EQ(quenzascotch_build_comm_graph(rows.data(), c.n, &graph), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

}  // namespace
