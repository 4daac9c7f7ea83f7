// Reading one process: name, short name, owner, binding, and processes that
// are gone by the time they are read.
#include <unistd.h>

#include <cstring>
#include <string>

#include "process_fixtures.h"
#include "procinfo.h"
#include "short_name.h"
#include "status_uid.h"

namespace quenza::procinfo::test {
namespace {

class ProcessReaderTest : public LiveTopologyTest {
 protected:
  int read(ProcessRecord &record, hwloc_const_bitmap_t reference, unsigned long flags) {
    return hwloc_ps_read_process(topology_, reference, &record.info, flags);
  }
  hwloc_const_bitmap_t whole_machine() const {
    return hwloc_topology_get_topology_cpuset(topology_);
  }
};

// The name is the first command-line argument, which is the symlink path, cut to 63 bytes. The
// short name is the child's comm, whose 15 characters are the start of the link's base name.
TEST_F(ProcessReaderTest, NameIsTheInvokedProgramCutTo63BytesAndShortNameIsComm) {
  ScratchDir scratch;
  std::string program =
      link_child(scratch, "a-directory-whose-name-makes-the-path-long/procinfo-long-program-name");
  // The path must exceed 63 bytes for the cut to be tested.
  ASSERT_GT(program.size(), 63u);
  ChildProcess child(ChildOptions().with_program(program).with_args({"--an-argument"}));

  ProcessRecord full(child.pid());
  ASSERT_EQ(read(full, whole_machine(), 0), 0);
  EXPECT_EQ(std::string(full.info.name), program.substr(0, 63));

  ProcessRecord short_name(child.pid());
  ASSERT_EQ(read(short_name, whole_machine(), HWLOC_PS_SHORT_NAME), 0);
  EXPECT_STREQ(short_name.info.name, "procinfo-long-p");
}

TEST_F(ProcessReaderTest, EmptyShortNameKeepsTheCommandLine) {
  // The read copies a short name only when it is non-empty, so an empty comm keeps the
  // command-line name.
  ChildProcess child(ChildOptions().with_args({"--comm", ""}));
  ProcessRecord record(child.pid());
  ASSERT_EQ(read(record, whole_machine(), HWLOC_PS_SHORT_NAME), 0);
  EXPECT_STREQ(record.info.name, child_program());
}

// For comm text a trailing newline is dropped. For stat text the name runs from the first "(" to
// the first ")": "a(b)c" gives "a(b". A missing ")" takes the rest, a missing "(" gives "", and
// any name is cut to 15 characters.
TEST(ShortNameTest, FromCommAndStatText) {
  struct Case {
    const char *file;
    const char *text;
    const char *name;
  } cases[] = {
      {"comm", "bash\n", "bash"},
      {"comm", "\n", ""},
      {"comm", "fifteen-chars-x", "fifteen-chars-x"},
      {"comm", "x", "x"},
      {"stat", "1234 (my prog) S 1", "my prog"},
      {"stat", "1234 (a(b)c) S", "a(b"},
      {"stat", "1234 (cut short", "cut short"},
      {"stat", "1234 (more-than-fifteen-characters", "more-than-fifte"},
      {"stat", "1234 no name", ""},
  };
  for (const Case &c : cases) {
    char name[kShortNameSize];
    // The '#' fill makes an unterminated result fail the string compare.
    std::memset(name, '#', sizeof name);
    if (std::string(c.file) == "comm")
      short_name_from_comm(c.text, std::strlen(c.text), name);
    else
      short_name_from_stat(c.text, name);
    EXPECT_STREQ(name, c.name) << c.file << " holding \"" << c.text << "\"";
  }
}

TEST_F(ProcessReaderTest, UidOnlyWhenAskedAndAnnotationEmptied) {
  ChildProcess child{ChildOptions()};
  for (unsigned long flags : {0ul, static_cast<unsigned long>(HWLOC_PS_WITH_UID)}) {
    ProcessRecord record(child.pid());
    std::strcpy(record.info.annotation, "left from before");
    ASSERT_EQ(read(record, whole_machine(), flags), 0);
    // With flags 0 the uid stays at the record's -1, and in both passes the read empties a planted
    // annotation.
    EXPECT_EQ(record.info.uid, flags ? static_cast<int64_t>(getuid()) : -1) << "flags " << flags;
    EXPECT_STREQ(record.info.annotation, "");
  }
}

// Only "Uid:" at the start of a line counts: "Name:\tUid:4242" is skipped, and "a\\nUid:0" holds a
// backslash, not a newline. The value is read with its base, so "0x10" is 16 and "010" is 8, and
// an empty value gives -1.
TEST(StatusUidTest, OnlyALineThatStartsWithUidGivesTheOwner) {
  struct Case {
    const char *text;
    int64_t uid;
  } cases[] = {
      {"Name:\tbash\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n", 1000},
      {"Name:\tUid:4242\nState:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n", 1000},
      {"Name:\tmyUid:x\nState:\tS (sleeping)\n", -1},
      {"Name:\tmyUid:x\nUid:\t7\t7\t7\t7\n", 7},
      {"Name:\ta\\nUid:0\nUid:\t7\t7\t7\t7\n", 7},
      {"Uid:\t0\t0\t0\t0\nGid:\t0\n", 0},
      {"Uid: 0x10\n", 16},
      {"Uid:\t010\n", 8},
      {"Uid:\n", -1},
      {"Name:\tbash\nGid:\t100\n", -1},
      {"", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(uid_from_status(c.text), c.uid) << testing::PrintToString(std::string(c.text));
}

// The status file shows a process's chosen name before its owner. Root runs
// the child as another user, so that neither a forged id nor a misread 0
// passes for the owner.
TEST_F(ProcessReaderTest, UidIsTheOwnersWhateverNameTheProcessGaveItself) {
  constexpr uid_t kNobody = 65534;
  for (const char *name : {"Uid:4242", "myUid:x"}) {
    ChildOptions options = ChildOptions().with_args({"--comm", name});
    // Only root may switch the child's user, and the group is switched before the user.
    if (getuid() == 0) options.with_uid(kNobody);
    ChildProcess child(options);
    ProcessRecord record(child.pid());
    ASSERT_EQ(read(record, whole_machine(), HWLOC_PS_WITH_UID | HWLOC_PS_SHORT_NAME), 0) << name;
    ASSERT_STREQ(record.info.name, name);
    // The expected owner is the user switched to, or else this process's.
    EXPECT_EQ(record.info.uid, static_cast<int64_t>(options.uid.value_or(getuid()))) << name;
  }
}

// A child with no CPUs given inherits a binding that holds 0 and 1, which the intersection cuts to
// exactly the set, so it counts as unbound.
TEST_F(ProcessReaderTest, BindingSeenThroughTheReferenceSet) {
  PROCINFO_REQUIRE_CPUS_0_AND_1();
  struct Case {
    const char *label;
    std::vector<int> child_cpus;  // empty: this process's binding, which holds 0 and 1
    Bitmap reference;
    unsigned long flags;
    int result;
    int32_t is_bound;
    const char *cpuset;
  } cases[] = {
      {"subset of the set", {0}, bitmap_of({0, 1}), 0, 0, 1, "0"},
      {"all of the set", {0, 1}, bitmap_of({0, 1}), 0, 0, 0, "0-1"},
      {"more than the set", {}, bitmap_of({0, 1}), 0, 0, 0, "0-1"},
      {"wholly outside the set", {1}, bitmap_of({0}), 0, -1, 0, "(none)"},
      {"last location in a subset", {1}, bitmap_of({0, 1}), HWLOC_PS_USE_LAST_LOCATION, 0, 1, "1"},
      {"last location outside", {1}, bitmap_of({0}), HWLOC_PS_USE_LAST_LOCATION, -1, 0, "(none)"},
  };
  for (const Case &c : cases) {
    ChildProcess child(ChildOptions().with_cpus(c.child_cpus));
    ProcessRecord record(child.pid());
    // A binding wholly outside the set fails, and the record is left with no cpuset.
    EXPECT_EQ(read(record, c.reference.get(), c.flags), c.result) << c.label;
    EXPECT_EQ(record.info.is_bound, c.is_bound) << c.label;
    EXPECT_EQ(text_of(record.info.cpuset), c.cpuset) << c.label;
  }
}

TEST_F(ProcessReaderTest, ProcessThatEndedIsNotRead) {
  for (bool zombie : {false, true}) {
    ChildProcess child{ChildOptions()};
    if (zombie)
      child.end_leaving_zombie();
    else
      child.end();
    ProcessRecord record(child.pid());
    // Every flag but last location is set, so the name check must fail before threads or a cpuset
    // are allocated.
    EXPECT_EQ(read(record, whole_machine(), ~0ul & ~HWLOC_PS_USE_LAST_LOCATION), -1)
        << (zombie ? "zombie" : "reaped");
    EXPECT_EQ(record.info.cpuset, nullptr);
    EXPECT_EQ(record.info.threads, nullptr);
  }
}

TEST_F(ProcessReaderTest, BindingOutsideTheSetFailsButKeepsThreadRecordsToFree) {
  PROCINFO_REQUIRE_CPUS_0_AND_1();
  ChildProcess child(ChildOptions().with_args({"--threads", "2"}).with_cpus({1}));
  Bitmap reference = bitmap_of({0});
  ProcessRecord record(child.pid());
  // Threads are read before the binding fails, so their records stay allocated for ProcessRecord
  // to free. The child started with --threads 2 is expected to give three records.
  EXPECT_EQ(read(record, reference.get(), HWLOC_PS_WITH_THREADS), -1);
  ASSERT_EQ(record.info.num_threads, 3u);
  for (uint32_t i = 0; i < record.info.num_threads; ++i)
    EXPECT_EQ(record.info.threads[i].cpuset, nullptr) << record.info.threads[i].name;
  EXPECT_EQ(record.info.num_bound_threads, 0u);
  EXPECT_EQ(record.info.cpuset, nullptr);
}

TEST_F(ProcessReaderTest, OneTaskGivesNoThreadRecords) {
  ChildProcess child{ChildOptions()};
  ProcessRecord record(child.pid());
  // A single-threaded process yields no thread array at all.
  ASSERT_EQ(read(record, whole_machine(), HWLOC_PS_WITH_THREADS), 0);
  EXPECT_EQ(record.info.num_threads, 0u);
  EXPECT_EQ(record.info.threads, nullptr);
}

TEST_F(ProcessReaderTest, FreeingTwiceOrReadingAgainIsSafe) {
  ChildProcess child(ChildOptions().with_args({"--threads", "2"}));
  ProcessRecord record(child.pid());
  ASSERT_EQ(read(record, whole_machine(), HWLOC_PS_WITH_THREADS), 0);
  hwloc_ps_free_process(&record.info);
  EXPECT_EQ(record.info.cpuset, nullptr);
  EXPECT_EQ(record.info.threads, nullptr);
  EXPECT_EQ(record.info.num_threads, 0u);
  // A second free finds null pointers, and the same record can then be read again.
  hwloc_ps_free_process(&record.info);
  ASSERT_EQ(read(record, whole_machine(), HWLOC_PS_WITH_THREADS), 0);
  EXPECT_EQ(record.info.num_threads, 3u);
}

}  // namespace
}  // namespace quenza::procinfo::test
