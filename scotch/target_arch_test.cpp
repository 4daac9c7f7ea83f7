// The partition handed to SCOTCH: all slots, or the current ones.
#include "target_arch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quenzascotch.h"
#include "scotch_test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::Captured;
using quenzascotch::test::saved;
using quenzascotch::test::WorkedCluster;

// Switch levels of arity 2 and 3 above each host's tree of 2 packages, 2
// cores and 2 PUs.
const std::string kTleaf = "tleaf\n5 2 180 3 90 2 9 2 3 2 1\n";

using TargetArch = WorkedCluster;

// QUENZA_CURRENTSLOTS names a missing file, yet the call succeeds with nothing on standard error.
// kTleaf's degrees 2, 3, 2, 2, 2 multiply to the 48 leaves.
TEST_F(TargetArch, GlobalHasEverySlotOfThePartitionAndReadsNoCurrentSlots) {
  setenv("QUENZA_CURRENTSLOTS", (dir_.path() + "/missing").c_str(), 1);
  SCOTCH_Arch arch;
  // rc starts at a value neither call returns, so a capture that never ran the call fails the
  // assertion.
  int rc = -9;
  Captured c = capture([&] { rc = quenzascotch_build_global_arch(&arch); });
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(saved(arch), kTleaf);
  // Leaf 2 of the switch tree holds no host; its slots are leaves all the same.
  EXPECT_EQ(SCOTCH_archSize(&arch), 48);
  SCOTCH_archExit(&arch);
}

struct CurrentCase {
  const char *name;
  std::string slots;
  std::string subarch;  // the leaves of SCOTCH's sub-architecture
};

// A slot's leaf is 8 times its host's switch leaf plus its PU's position: h3 (switch leaf 5) has
// OS 5 at leaf 43 and OS 1 at leaf 42, h1's OS 6 and 0 are leaves 6 and 0, giving "4 0 6 42 43";
// h2's 0, 3, 0 give 8 and 11 once.
TEST_F(TargetArch, CurrentIsTheSameTreeRestrictedToTheSortedCurrentLeaves) {
  const std::vector<CurrentCase> cases = {
      {"hosts and slots out of leaf order", "2 h3 h1 2 2 5 0 1 2 6 1 0 3", "4 0 6 42 43"},
      {"one host", "1 h4 3 7 0 0 1 3 2", "3 32 35 39"},
      {"ranks sharing a slot give its leaf once", "1 h2 3 0 0 3 1 0 2", "2 8 11"},
  };
  for (const CurrentCase &c : cases) {
    SCOPED_TRACE(c.name);
    slots(c.slots);
    SCOTCH_Arch arch, subarch;
    int rc = -9;
    Captured out = capture([&] { rc = quenzascotch_build_current_arch(&arch, &subarch); });
    ASSERT_EQ(rc, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(saved(arch), kTleaf);
    // SCOTCH saves a sub-architecture as "sub", the leaf count and leaves, then the whole
    // architecture.
    EXPECT_EQ(saved(subarch), "sub\n" + c.subarch + "\n" + kTleaf);
    SCOTCH_archExit(&subarch);
    SCOTCH_archExit(&arch);
  }
}

TEST_F(TargetArch, OneCurrentSlotIsATargetOfOneTerminal) {
  // A lone slot, two ranks on one slot (deduplicated to one leaf), and leaf 0: each gets a target
  // of size one instead of a sub-architecture.
  for (const char *one : {"1 h3 1 5 9", "1 h2 2 3 0 3 1", "1 h1 1 0 0"}) {
    SCOPED_TRACE(one);
    slots(one);
    SCOTCH_Arch arch, subarch;
    int rc = -9;
    Captured c = capture([&] { rc = quenzascotch_build_current_arch(&arch, &subarch); });
    ASSERT_EQ(rc, 0) << c.err;
    EXPECT_EQ(saved(arch), kTleaf);
    EXPECT_EQ(SCOTCH_archSize(&subarch), 1);
    SCOTCH_archExit(&subarch);
    SCOTCH_archExit(&arch);
  }
}

TEST_F(TargetArch, TheRecordKeepsItsCurrentLeavesSortedWithoutRepeats) {
  // h2's pairs (3,0), (0,1), (3,2) give leaves 11, 8, 11 and h1's (1,3) gives leaf 1; the record
  // ends with 1, 8, 11, its vector resized to the count.
  slots("2 h2 h1 3 1 3 0 0 1 3 2 1 3");
  quenzascotch::ArchRecord record(quenza_arch_construct());
  SCOTCH_Arch arch, subarch;
  int rc = -9;
  Captured c = capture([&] { rc = quenzascotch_build_arch(&arch, &subarch, record.get()); });
  ASSERT_EQ(rc, 0) << c.err;
  EXPECT_EQ(record->num_current_leaves, 3);
  EXPECT_EQ(record->current_leaves, (std::vector<int32_t>{1, 8, 11}));
  SCOTCH_archExit(&subarch);
  SCOTCH_archExit(&arch);
}

struct DistanceCase {
  std::vector<int32_t> leaves;  // sorted
  int64_t distance;
};

// Builds the global architecture only, then checks each distance against SCOTCH's own between the
// first and last terminal. For {0, 3, 8}: 0 and 8 differ at levels costing 1, 3, 9 and 90, parting
// under the 3-way switch: 103.
TEST_F(TargetArch, LargestDistanceIsSCOTCHsBetweenTheFarthestLeaves) {
  quenzascotch::ArchRecord record(quenza_arch_construct());
  SCOTCH_Arch arch;
  Captured c =
      capture([&] { EXPECT_EQ(quenzascotch_build_arch(&arch, nullptr, record.get()), 0); });
  ASSERT_EQ(saved(arch), kTleaf) << c.err;
  const std::vector<DistanceCase> cases = {
      {{}, 0},       {{5}, 0},         {{0, 1}, 1},        {{0, 7}, 13},
      {{8, 15}, 13}, {{0, 3, 8}, 103}, {{1, 16, 40}, 283}, {{0, 47}, 283},
  };
  for (const DistanceCase &c : cases) {
    int64_t distance = quenzascotch_largest_distance(*record->tree, c.leaves);
    EXPECT_EQ(distance, c.distance) << "leaves " << testing::PrintToString(c.leaves);
    if (c.leaves.size() < 2) continue;
    SCOTCH_ArchDom first, last;
    SCOTCH_archDomTerm(&arch, &first, c.leaves.front());
    SCOTCH_archDomTerm(&arch, &last, c.leaves.back());
    EXPECT_EQ(distance, SCOTCH_archDomDist(&arch, &first, &last))
        << "leaves " << testing::PrintToString(c.leaves);
  }
  SCOTCH_archExit(&arch);
}

// Storage the library must not write to when it fails before SCOTCH.
struct Untouched {
  Untouched() {
    // A fixed fill byte, compared byte for byte by still() against a fresh instance, shows whether
    // the library wrote to either object.
    std::memset(&arch, 0xa5, sizeof arch);
    std::memset(&subarch, 0xa5, sizeof subarch);
  }
  bool still() const {
    Untouched fresh;
    return std::memcmp(&arch, &fresh.arch, sizeof arch) == 0 &&
           std::memcmp(&subarch, &fresh.subarch, sizeof subarch) == 0;
  }
  SCOTCH_Arch arch, subarch;
};

struct FailureCase {
  const char *name;
  const char *unset;      // a variable taken from the environment, or null
  const char *partition;  // another partition to ask for, or null
  std::string slots;
  bool current_only;
  std::string err;         // "{topo}" and "{slots}" stand for the files' paths
  std::string topofile{};  // QUENZA_TOPOFILE instead of the cluster's, unless empty
};

class TargetArchFailures : public WorkedCluster {
 protected:
  // Every occurrence of each placeholder is replaced, not just the first.
  std::string with_paths(std::string text) const {
    for (auto [key, path] :
         {std::pair<std::string, std::string>{"{topo}", topofile_}, {"{slots}", slots_path_}})
      for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), path);
    return text;
  }
};

TEST_F(TargetArchFailures, LeaveTheSCOTCHObjectsUntouchedAndNoRecordBehind) {
  // current_only marks the cases where only the current-slots file is at fault, so the global call
  // would succeed. The host outside the partition fails with no line at all.
  const std::vector<FailureCase> cases = {
      {"no topology file named", "QUENZA_TOPOFILE", nullptr, "1 h1 1 0 0", false,
       "Error: you need to set QUENZA_TOPOFILE in your environment.\n"
       "Error: Detaching from a NULL pointer\n"},
      {"a partition the topology does not have", nullptr, "z", "1 h1 1 0 0", false,
       "Error: {topo}: no partition is named \"z\"\n\tIt can be: p\n"},
      {"no current-slots file named", "QUENZA_CURRENTSLOTS", nullptr, "1 h1 1 0 0", true,
       "You need to set QUENZA_CURRENTSLOTS\n"},
      {"a current host outside the partition", nullptr, nullptr, "2 h1 elsewhere 1 1 0 0 0 1", true,
       ""},
      {"a topology file that cannot be opened", nullptr, nullptr, "1 h1 1 0 0", false,
       "Cannot open topology file {topo}.absent\nfopen: No such file or directory\n"
       "Error: Detaching from a NULL pointer\n",
       "{topo}.absent"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Restores all three variables, since the previous case may have unset or changed one.
    environment();
    if (c.unset) unsetenv(c.unset);
    if (c.partition) setenv("QUENZA_PARTITION", c.partition, 1);
    if (!c.topofile.empty()) setenv("QUENZA_TOPOFILE", with_paths(c.topofile).c_str(), 1);
    slots(c.slots);
    for (bool current : {false, true}) {
      if (c.current_only && !current) continue;
      SCOPED_TRACE(current ? "current" : "global");
      Untouched objects;
      int rc = 0;
      Captured out = capture([&] {
        rc = current ? quenzascotch_build_current_arch(&objects.arch, &objects.subarch)
                     : quenzascotch_build_global_arch(&objects.arch);
      });
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(out.err, with_paths(c.err));
      EXPECT_TRUE(objects.still());
    }
  }
}

TEST_F(TargetArchFailures, NoCurrentSlotIsRefusedBeforeSCOTCH) {
  // One host with zero pairs gives an empty leaf list, refused with a line before SCOTCH_archSub
  // is called.
  slots("1 h1 0");
  SCOTCH_Arch arch, subarch;
  int rc = 0;
  Captured c = capture([&] { rc = quenzascotch_build_current_arch(&arch, &subarch); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(c.err, with_paths("Error: {slots}: no current slot to map onto\n"));
}

}  // namespace
