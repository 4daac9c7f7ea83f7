/*
 * Tests quenza_arch_read_current_slots, which reads the file named by QUENZA_CURRENTSLOTS into
 * host names, a running count of slot-rank pairs per host, and the pairs themselves.
 * read_current_slots calls the reader with sentinel outputs and keeps what it writes to standard
 * error. It then copies the returned malloc'd arrays into a ReadResult and frees them. read_text
 * first writes the given text to a scratch file and points the variable at it. Accepted files are
 * checked field by field, and rejected ones by their result of -1 and their exact message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quenza.h"
#include "test_support.h"

namespace {

using quenza::test::capture;
using quenza::test::ScratchDir;

// What one read gave back, copied out of the reader's malloc'd arrays.
struct ReadResult {
  int result = 0;
  std::vector<std::string> names;
  std::vector<int> cumulative;
  std::vector<int> slots;
  std::vector<int> ranks;
  std::string err;
};

ReadResult read_current_slots() {
  ReadResult r;
  // The sentinels -7 and the null pointers let the failure branch prove that the reader stored
  // nothing.
  int num_hosts = -7;
  char **names = nullptr;
  int *cumulative = nullptr;
  int *slots = nullptr;
  int *ranks = nullptr;
  r.err = capture([&] {
            r.result =
                quenza_arch_read_current_slots(&num_hosts, &names, &cumulative, &slots, &ranks);
          }).err;
  if (r.result != 0) {
    // On failure nothing may have been stored.
    EXPECT_EQ(num_hosts, -7);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(cumulative, nullptr);
    EXPECT_EQ(slots, nullptr);
    EXPECT_EQ(ranks, nullptr);
    return r;
  }
  // Each name is its own allocation and is freed here; the array that held the names is freed
  // after the copies below.
  for (int h = 0; h < num_hosts; ++h) {
    r.names.emplace_back(names[h]);
    std::free(names[h]);
  }
  // The cumulative array has num_hosts + 1 entries, and its last entry is the total pair count
  // that sizes slots and ranks. For "2 a b 2 2 0 0 1 2 0 1 1 3" it is {0, 2, 4}, which gives four
  // slots {0, 1, 0, 1} and four ranks {0, 2, 1, 3}.
  r.cumulative.assign(cumulative, cumulative + num_hosts + 1);
  r.slots.assign(slots, slots + cumulative[num_hosts]);
  r.ranks.assign(ranks, ranks + cumulative[num_hosts]);
  std::free(names);
  std::free(cumulative);
  std::free(slots);
  std::free(ranks);
  return r;
}

ReadResult read_text(const std::string &content) {
  ScratchDir dir;
  // Overwrites any earlier value; the read runs before dir is removed at the end of this function.
  setenv("QUENZA_CURRENTSLOTS", dir.write("slots.txt", content).c_str(), 1);
  return read_current_slots();
}

struct AcceptCase {
  const char *label;
  std::string content;
  std::vector<std::string> names;
  std::vector<int> cumulative;
  std::vector<int> slots;
  std::vector<int> ranks;
};

TEST(CurrentSlotsReader, AcceptsTheWritersFormAndItsVariants) {
  const std::vector<AcceptCase> cases = {
      {"one line as the writer makes it",
       "2 a b 2 2 0 0 1 2 0 1 1 3",
       {"a", "b"},
       {0, 2, 4},
       {0, 1, 0, 1},
       {0, 2, 1, 3}},
      {"tokens over lines, tabs and runs of blanks",
       "2\n a\tb\n\n2   2\n0 0 1 2\n\t0 1 1 3\n",
       {"a", "b"},
       {0, 2, 4},
       {0, 1, 0, 1},
       {0, 2, 1, 3}},
      {"tokens after the last pair", "1 a 1 3 0 trailing 99", {"a"}, {0, 1}, {3}, {0}},
      {"plus signs", "+1 a +1 +3 +4", {"a"}, {0, 1}, {3}, {4}},
      {"an unbound process's slot -1", "1 a 1 -1 5", {"a"}, {0, 1}, {-1}, {5}},
      {"a host without pairs", "2 a b 0 1 4 9", {"a", "b"}, {0, 0, 1}, {4}, {9}},
      {"every host without pairs", "1 a 0", {"a"}, {0, 0}, {}, {}},
      {"a name of 1023 characters, the longest token", "1 " + std::string(1023, 'x') + " 1 2 3",
       {std::string(1023, 'x')}, {0, 1}, {2}, {3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ReadResult r = read_text(c.content);
    // ASSERT leaves the test at the first failing case and shows the reader's message with it,
    // since the vectors of a failed read are empty.
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(r.cumulative, c.cumulative);
    EXPECT_EQ(r.slots, c.slots);
    EXPECT_EQ(r.ranks, c.ranks);
  }
}

struct RejectCase {
  const char *label;
  std::string content;
  std::string err;
};

TEST(CurrentSlotsReader, RejectsBadFilesWithTheirMessage) {
  // Reads that run out of input add this second line to their message.
  const std::string eof = "fscanf: Success\n";
  // The number in each message is what the token's leading decimal digits give, so "3x" reports 3
  // and "0x10" reports 0. In the range case the first count already fills an int, so adding the
  // second count, 1, is refused.
  const std::vector<RejectCase> cases = {
      {"an empty file", "", "Cannot read num_nodes\n" + eof},
      {"a host count of 0", "0 a", "Oups: incorrect number of nodes (0) in \"0\"\n"},
      {"a negative host count", "-3 a", "Oups: incorrect number of nodes (-3) in \"-3\"\n"},
      {"a host count 3x", "3x a b c", "Oups: incorrect number of nodes (3) in \"3x\"\n"},
      {"a hexadecimal host count", "0x10", "Oups: incorrect number of nodes (0) in \"0x10\"\n"},
      {"a lone sign", "+ a", "Oups: incorrect number of nodes (0) in \"+\"\n"},
      {"a missing host name", "2 a", "Cannot read node\n" + eof},
      {"a missing count", "1 a", "Cannot read slot index\n" + eof},
      {"a count 2x", "1 a 2x", "Oups: incorrect slot index (2) in \"2x\"\n"},
      {"a negative count", "2 a b 1 -1 0 0", "Oups: incorrect slot index (-1) in \"-1\"\n"},
      {"counts beyond the int range", "2 a b 2147483647 1",
       "Oups: incorrect slot index (1) in \"1\"\n"},
      {"the file ends before a slot number", "1 a 2 0 0", "Cannot read slot number\n" + eof},
      {"the file ends before a rank number", "1 a 2 0 0 1", "Cannot read rank number\n" + eof},
      {"a hexadecimal slot number", "1 a 1 0x10 0",
       "Oups: incorrect slot number (0) in \"0x10\"\n"},
      {"a rank number that is a word", "1 a 1 0 r1", "Oups: incorrect rank number (0) in \"r1\"\n"},
      // The 1024 characters are read as a name of 1023 and one of 1, so the
      // next host name stands where the first count belongs.
      {"an overlong host name", "2 " + std::string(1024, 'x') + " b 1 1 0 0 1 1",
       "Oups: incorrect slot index (0) in \"b\"\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ReadResult r = read_text(c.content);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.err, c.err);
  }
}

// The variable must be set and must name a file that fopen can open; each failure returns -1 with
// its own message.
TEST(CurrentSlotsReader, NeedsTheVariableAndAReadableFile) {
  unsetenv("QUENZA_CURRENTSLOTS");
  ReadResult unset = read_current_slots();
  EXPECT_EQ(unset.result, -1);
  EXPECT_EQ(unset.err, "You need to set QUENZA_CURRENTSLOTS\n");

  ScratchDir dir;
  setenv("QUENZA_CURRENTSLOTS", (dir.path() + "/absent.txt").c_str(), 1);
  ReadResult missing = read_current_slots();
  EXPECT_EQ(missing.result, -1);
  EXPECT_EQ(missing.err, "fopen: No such file or directory\n");
}

}  // namespace
