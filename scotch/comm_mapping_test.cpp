// Processes of a communication matrix mapped onto the current slots.
#include "comm_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quenzascotch.h"
#include "scotch_test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenzascotch::test::map;
using quenzascotch::test::Matrix;
using quenzascotch::test::Placements;
using quenzascotch::test::ranks_of_slots;
using quenzascotch::test::Slot;
using quenzascotch::test::WorkedCluster;

// Directory of the example cluster's files; the fixture and the tests build their paths from it.
const std::string kExample = QUENZA_EXAMPLE_CLUSTER;

// Every record names a slot of the current-slots file with the rank the file
// gives it there.
void expect_current_slots(const Placements &placements, const std::string &slots_path) {
  // Maps each slot of the current-slots file to the rank the file gives it.
  const std::map<Slot, int> ranks = ranks_of_slots(slots_path);
  for (int i = 0; i < placements.count(); i++) {
    auto at = ranks.find(placements.slot(i));
    // ASSERT leaves only this helper, so the calling test goes on to its later checks.
    ASSERT_NE(at, ranks.end()) << "process " << i << " on " << placements.slot(i).first << " PU "
                               << placements.slot(i).second;
    EXPECT_EQ(placements.records()[i].rank, at->second) << "process " << i;
  }
}

// Heavy traffic inside each group (process i in group group(i)), light
// between groups.
template <typename Group>
Matrix grouped(int n, Group group) {
  Matrix m(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) m.set(i, j, group(i) == group(j) ? 100 : 1);
  return m;
}

// The host of each group, which must be the host of all its members.
template <typename Group>
std::map<int, std::string> host_of_groups(const Placements &placements, Group group) {
  std::map<int, std::string> hosts;
  for (int i = 0; i < placements.count(); i++) {
    // emplace keeps the first host seen for a group, and each later member is compared with it.
    // The map has one entry per group, so the sharing of a host is checked by the EXPECT here.
    auto [at, first] = hosts.emplace(group(i), placements.slot(i).first);
    EXPECT_EQ(at->second, placements.slot(i).first) << "process " << i;
  }
  return hosts;
}

// The example cluster's sixteen current slots, four on each of four hosts.
class ExampleCluster : public testing::Test {
 protected:
  void SetUp() override {
    // The final 1 overwrites earlier values, so each test reads the example files whatever ran
    // before it.
    setenv("QUENZA_TOPOFILE", (kExample + "/fabric-nodes.txt").c_str(), 1);
    setenv("QUENZA_PARTITION", "batch", 1);
    setenv("QUENZA_CURRENTSLOTS", (kExample + "/current-slots.txt").c_str(), 1);
  }
};

TEST_F(ExampleCluster, EveryProcessLandsOnACurrentSlotAndEachGroupOnOneHost) {
  Placements placements;
  int n = -1, rc = -9;
  // Resets SCOTCH's random state, so the mapping is the same on every run.
  SCOTCH_randomReset();
  Captured c = capture([&] {
    rc = quenzascotch_get_mapping_from_comm_file((kExample + "/comm-matrix.txt").c_str(), &n,
                                                 placements.out());
  });
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(c.err, "");
  ASSERT_EQ(n, 16);
  placements.set_count(n);
  expect_current_slots(placements, kExample + "/current-slots.txt");
  // Sixteen processes on sixteen slots: one each.
  std::set<Slot> used;
  for (int i = 0; i < n; i++) used.insert(placements.slot(i));
  EXPECT_EQ(used.size(), 16u);
  // The matrix's groups of four rows talk most among themselves.
  auto group = [](int i) { return i / 4; };
  EXPECT_EQ(host_of_groups(placements, group).size(), 4u);
}

struct TrafficCase {
  const char *label;
  double inside;  // between the members of a group
  bool one_way;   // only from the lower process to the higher one
};

TEST_F(ExampleCluster, GroupsShareAHostWhateverTheUnitAndDirectionOfTheirTraffic) {
  const std::vector<TrafficCase> cases = {
      {"one-way", 1000, true},
      {"thousands", 1e3, false},
      {"millions", 1e6, false},
      {"billions", 1e9, false},
      {"1e12", 1e12, false},
      {"one-way billions", 1e9, true},
      {"beyond doubles' integers", 1e300, false},
  };
  auto group = [](int i) { return i / 4; };
  for (const TrafficCase &c : cases) {
    SCOPED_TRACE(c.label);
    Matrix m(16);
    for (int i = 0; i < 16; i++)
      for (int j = 0; j < 16; j++)
        if (i != j) m.set(i, j, group(i) != group(j) ? 1 : !c.one_way || i < j ? c.inside : 1);
    Placements placements;
    Captured out = capture([&] { EXPECT_EQ(map(m, placements), 0); });
    ASSERT_EQ(placements.count(), 16) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(host_of_groups(placements, group).size(), 4u);
  }
}

using Mapping = WorkedCluster;

TEST_F(Mapping, GroupsTheSizeOfAHostShareAHostAndNeighbourGroupsASwitch) {
  // Four slots on each of h1, h3 and h2, ranks dealt round the hosts; h1 and
  // h2 share switch S1. The groups interleave the processes, so that the
  // identity placement is wrong, and groups 0 and 1 talk more with each
  // other than with group 2.
  slots("3 h1 h3 h2 4 4 4 0 0 1 3 2 6 3 9 0 1 1 4 2 7 3 10 0 2 1 5 2 8 3 11");
  // Groups interleave: process i joins group i mod 3, so 0, 3, 6 and 9 form group 0.
  auto group = [](int i) { return i % 3; };
  Matrix m = grouped(12, group);
  // A sum of 1 means one process of group 0 and one of group 1. Those pairs get 10, between the
  // 100 inside a group and the 1 with group 2.
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 12; j++)
      if (group(i) + group(j) == 1) m.set(i, j, 10);
  Placements placements;
  Captured c = capture([&] { EXPECT_EQ(map(m, placements), 0); });
  ASSERT_EQ(placements.count(), 12) << c.err;
  expect_current_slots(placements, slots_path_);
  std::map<int, std::string> hosts = host_of_groups(placements, group);
  // Group 2, the one talking least with the others, takes h3, the host outside switch S1.
  EXPECT_EQ(hosts[2], "h3");
  EXPECT_EQ((std::set<std::string>{hosts[0], hosts[1]}), (std::set<std::string>{"h1", "h2"}));
}

TEST_F(Mapping, MoreProcessesThanSlotsRepeatSlots) {
  slots("2 h1 h2 2 2 0 0 1 2 0 1 1 3");
  // Ten processes on four slots, with every pair carrying 1.
  Matrix m(10, std::vector<double>(100, 1.0));
  Placements placements;
  Captured c = capture([&] { EXPECT_EQ(map(m, placements), 0); });
  ASSERT_EQ(placements.count(), 10) << c.err;
  expect_current_slots(placements, slots_path_);
  std::map<Slot, int> load;
  for (int i = 0; i < 10; i++) load[placements.slot(i)]++;
  // Every one of the four slots must take at least two of the ten processes.
  EXPECT_EQ(load.size(), 4u) << "every slot takes some of the processes";
  for (auto &[slot, count] : load) EXPECT_GE(count, 2) << slot.first << " PU " << slot.second;
}

struct MatrixCase {
  const char *name;
  int n;
  std::vector<double> values;
};

TEST_F(Mapping, GoesOnWhateverTheLoads) {
  // Degenerate loads: a single process has no arc, zeros give no divisor, and negative entries are
  // cut to 0. Each must still map onto current slots.
  slots("2 h1 h5 2 1 0 0 7 1 3 2");
  const std::vector<MatrixCase> cases = {
      {"one process", 1, {7}},
      {"all zeros", 3, std::vector<double>(9, 0.0)},
      {"no entry reaches the divisor's threshold", 2, {0, -2, 0.005, 0}},
      {"negative entries", 3, {0, -3, 0.5, 2, 0, 1, 1, -1, 0}},
  };
  for (const MatrixCase &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m(c.n, c.values);
    Placements placements;
    Captured out = capture([&] { EXPECT_EQ(map(m, placements), 0); });
    ASSERT_EQ(placements.count(), c.n) << out.err;
    expect_current_slots(placements, slots_path_);
  }
}

struct OneSlotCase {
  const char *name;
  std::string slots;
  int n;
  Slot slot;
  int rank;
};

TEST_F(Mapping, OneCurrentSlotTakesEveryProcess) {
  const std::vector<OneSlotCase> cases = {
      {"a slot past the first leaf, one process", "1 h3 1 5 9", 1, {"h3", 5}, 9},
      {"a slot past the first leaf, more processes", "1 h3 1 5 9", 5, {"h3", 5}, 9},
      {"all ranks share one slot", "1 h2 3 1 0 1 1 1 2", 4, {"h2", 1}, 2},
      {"the first leaf", "1 h1 2 0 4 0 6", 3, {"h1", 0}, 6},
  };
  for (const OneSlotCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The expected slot and rank in each case are those the slot file gives its one slot.
    slots(c.slots);
    Matrix m(c.n, std::vector<double>(c.n * c.n, 1.0));
    Placements placements;
    Captured out = capture([&] { EXPECT_EQ(map(m, placements), 0); });
    ASSERT_EQ(placements.count(), c.n) << out.err;
    for (int i = 0; i < c.n; i++) {
      EXPECT_EQ(placements.slot(i), c.slot) << "process " << i;
      EXPECT_EQ(placements.records()[i].rank, c.rank) << "process " << i;
    }
  }
}

TEST_F(Mapping, AFileThatCannotBeReadTouchesNeitherOutParameter) {
  slots("1 h1 1 0 0");
  int n = -7;
  // The sentinel shows whether the call wrote the out pointer.
  quenzascotch_placement_t sentinel, *placements = &sentinel;
  Captured c = capture([&] {
    EXPECT_EQ(quenzascotch_get_mapping_from_comm_file((dir_.path() + "/missing").c_str(), &n,
                                                      &placements),
              -1);
  });
  // The line comes from the matrix reader, which fails before the order is known.
  EXPECT_EQ(c.err, "fopen: No such file or directory\n");
  EXPECT_EQ(n, -7);
  EXPECT_EQ(placements, &sentinel);
}

TEST_F(Mapping, AFailedMappingKeepsThePlacementsButTellsTheProcessCount) {
  std::string matrix = dir_.write("matrix.txt", "0 1 2\n1 0 2\n2 1 0\n");
  unsetenv("QUENZA_CURRENTSLOTS");
  int n = -7;
  quenzascotch_placement_t sentinel, *placements = &sentinel;
  Captured c = capture([&] {
    EXPECT_EQ(quenzascotch_get_mapping_from_comm_file(matrix.c_str(), &n, &placements), -1);
  });
  EXPECT_EQ(c.err, "You need to set QUENZA_CURRENTSLOTS\n");
  // The order is written as soon as the matrix is read. The mapping then fails at the
  // architecture, which leaves placements as they were.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(placements, &sentinel);
}

TEST_F(Mapping, AMatrixWithoutProcessIsRefusedBeforeTheArchitecture) {
  slots("1 h1 1 0 0");
  quenzascotch_placement_t sentinel, *placements = &sentinel;
  // A non-null array with n = 0 passes the null checks, so the refusal comes from the order check.
  double *no_rows[1] = {nullptr};
  Captured c = capture(
      [&] { EXPECT_EQ(quenzascotch_get_mapping_from_comm_matrix(no_rows, 0, &placements), -1); });
  EXPECT_EQ(c.err, "Error: the communication matrix is empty (n = 0)\n");
  // Nothing on standard output shows that the architecture build was never reached.
  EXPECT_EQ(c.out, "") << "the architecture was built";
  EXPECT_EQ(placements, &sentinel);
}

}  // namespace
